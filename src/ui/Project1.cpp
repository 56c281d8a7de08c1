// SPDX-License-Identifier: MIT
// Tallyrix [FOLDER]: brings up the application and its one window, whose construction
// already runs the first folder refresh, on the working directory (FOLDER where given);
// runs until the window closes.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "ui/command_line.h"
#include "ui/start_folder.h"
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
  using tallyrix::ui::StartFolder;
  const tallyrix::ui::CommandLineOutcome commandLine = tallyrix::ui::readCommandLine(argc, argv);
  if (commandLine.exitStatus) return *commandLine.exitStatus;
  // FOLDER is entered within the bound the first folder has, and then selected; one whose
  // drive answers later is selected when it does, and one that fails then ends the
  // program with status 1 when the window closes.
  std::optional<StartFolder> startFolder;
  StartFolder::Outcome entering = StartFolder::Outcome::Entered;
  if (commandLine.folder) {
    startFolder.emplace(*commandLine.folder);
    entering = startFolder->enterWithin(std::chrono::seconds(1));
    if (entering == StartFolder::Outcome::Failed) return 1;
  }

  const std::unique_ptr<QApplication> application = tallyrix::ui::startApplication(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral(TALLYRIX_APP_ID));
  QApplication::setWindowIcon(applicationIcon());

  tallyrix::ui::openMainWindow(startFolder && entering == StartFolder::Outcome::Entered);
  bool lateFailure = false;
  QTimer lateAnswer;
  if (entering == StartFolder::Outcome::Late) {
    QObject::connect(&lateAnswer, &QTimer::timeout, [&] {
      const StartFolder::Answer answer = startFolder->takeLateAnswer();
      if (!answer.arrived) return;
      lateAnswer.stop();
      if (answer.path) {
        tallyrix::ui::selectInTree(*answer.path);
      } else {
        lateFailure = true;
      }
    });
    lateAnswer.start(100);
  }
  const int result = QApplication::exec();
  tallyrix::ui::closeMainWindow();
  return lateFailure && result == 0 ? 1 : result;
}
