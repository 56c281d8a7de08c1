// Tallyrix [FOLDER]: brings up the application and its one window, whose construction
// already runs the first folder refresh, on the working directory (FOLDER where given);
// runs until the window closes.
#include <QApplication>
#include <QIcon>

#include "platform/qt/common/qt_text.h"
#include "platform/qt/fonts/font_aliases.h"
#include "stats/extension_tally.h"
#include "ui/Unit1.h"
#include "ui/command_line.h"
#include "ui/program_version.h"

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
  // Before QApplication, which needs a display: --help, --version and FOLDER.
  tallyrix::ui::CommandLineOutcome commandLine = tallyrix::ui::readCommandLine(argc, argv, false);
  if (commandLine.exitStatus) return *commandLine.exitStatus;

  tallyrix::platform::installFontAliases();
  QApplication application(argc, argv);
  if (commandLine.readAgainAfterQt) {
    commandLine = tallyrix::ui::readCommandLine(argc, argv, true);
    if (commandLine.exitStatus) return *commandLine.exitStatus;
  }
  QApplication::setApplicationName(QStringLiteral("tallyrix"));
  QApplication::setApplicationVersion(QStringLiteral(TALLYRIX_VERSION));
  QApplication::setApplicationDisplayName(
      tallyrix::platform::qStringFromUtf8(tallyrix::ui::programTitle));
  QApplication::setDesktopFileName(QStringLiteral(TALLYRIX_APP_ID));
  QApplication::setWindowIcon(applicationIcon());

  new tallyrix::ui::TForm1;  // sets Form1
  tallyrix::ui::Form1->show();
  const int result = QApplication::exec();

  delete tallyrix::ui::Form1;
  tallyrix::stats::programTally().release();
  return result;
}
