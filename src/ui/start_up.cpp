// SPDX-License-Identifier: MIT
#include "ui/start_up.h"

#include <algorithm>
#include <chrono>

#include "platform/qt/errors/standard_error_box.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/fonts/font_aliases.h"
#include "platform/qt/start/application_start.h"
#include "platform/qt/text/qt_text.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "stats/extension_tally.h"
#include "ui/Unit1.h"
#include "ui/program_version.h"
#include "ui/window_fit.h"

namespace tallyrix::ui {

std::unique_ptr<QApplication> startApplication(int& argc, char** argv) {
  platform::installFontAliases();
  auto application = platform::startApplication(argc, argv, "tallyrix");
  QApplication::setApplicationName(QStringLiteral("tallyrix"));
  QApplication::setApplicationVersion(QStringLiteral(TALLYRIX_VERSION));
  QApplication::setApplicationDisplayName(platform::qStringFromUtf8(programTitle));
  platform::reserveMemoryForTheErrorBox();
  return application;
}

TForm1& openMainWindow(bool selectWorkingDirectory) {
  new TForm1;  // sets Form1
  // Its fixed size holds wherever the screen can hold it.
  fitIntoItsScreen(*Form1);
  if (selectWorkingDirectory) {
    // Within the same short bound as the first folder, so that the window opens with the
    // folder selected; past it, the selection comes when the nodes on the way are read.
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + std::chrono::seconds(1);
    TShellTreeView& tree = *Form1->ShellTreeView1;
    if (tree.selectFolder(Form1->FileListBox1->fileList().currentFolder(),
                          std::chrono::seconds(1))) {
      tree.waitForChange(std::chrono::duration_cast<std::chrono::milliseconds>(
          std::max(deadline - steady_clock::now(), steady_clock::duration::zero())));
    }
  }
  Form1->show();
  return *Form1;
}

void selectInTree(const std::string& path) {
  Form1->ShellTreeView1->selectFolder(path, std::chrono::milliseconds(0));
}

void closeMainWindow() {
  // The window goes before the tally, which its refresh and copy handlers use.
  delete Form1;
  Form1 = nullptr;
  stats::programTally().release();
}

}  // namespace tallyrix::ui
