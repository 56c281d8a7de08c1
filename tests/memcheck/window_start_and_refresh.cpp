// SPDX-License-Identifier: MIT
// The program's start-up and one more refresh, for valgrind's memcheck: builds the window
// as the program does (its construction runs the first refresh, on the working
// directory), paints it, selects the folder given as the only argument in the tree,
// paints again and quits, releasing what the program releases at exit.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/qt/tree/shell_tree_view.h"
#include "ui/Unit1.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER-TO-SELECT\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::unique_ptr<QApplication> application = tallyrix::ui::startApplication(argc, argv);
  using tallyrix::ui::Form1;
  tallyrix::ui::openMainWindow();
  int result = 0;
  QTimer::singleShot(0, [&] {
    Form1->repaint();
    // A second refresh that the strip shows proves the tree and the list did their part.
    // The folder is prepared on a worker; its change comes when it is ready.
    if (!Form1->ShellTreeView1->selectFolder(folder) ||
        !Form1->ShellTreeView1->waitForChange(std::chrono::minutes(1)) ||
        !Form1->Labeldir->text().contains(QString::fromStdString(folder))) {
      std::fprintf(stderr, "the refresh of %s did not show: %s\n", folder.c_str(),
                   Form1->Labeldir->text().toUtf8().constData());
      result = 1;
    }
    Form1->repaint();
    QApplication::quit();
  });
  if (QApplication::exec() != 0) result = 1;

  tallyrix::ui::closeMainWindow();
  return result;
}
