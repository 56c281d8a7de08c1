// SPDX-License-Identifier: MIT
// Tallyrix [FOLDER]: brings up the application and its one window, whose construction
// already runs the first folder refresh, on the working directory (FOLDER where given);
// runs until the window closes.
#include <QApplication>
#include <QIcon>
#include <memory>

#include "ui/command_line.h"
#include "ui/start_up.h"

namespace {

QIcon applicationIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/tallyrix-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  // Before QApplication, which needs a display: the options, --help, --version and FOLDER.
  const tallyrix::ui::CommandLineOutcome commandLine = tallyrix::ui::readCommandLine(argc, argv);
  if (commandLine.exitStatus) return *commandLine.exitStatus;

  const std::unique_ptr<QApplication> application = tallyrix::ui::startApplication(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral(TALLYRIX_APP_ID));
  QApplication::setWindowIcon(applicationIcon());

  tallyrix::ui::openMainWindow(commandLine.folderGiven);
  const int result = QApplication::exec();
  tallyrix::ui::closeMainWindow();
  return result;
}
