// Tallyrix: brings up the application and its one window, whose construction already
// runs the first folder refresh, on the working directory; runs until the window closes.
#include <QApplication>
#include <QIcon>

#include "platform/qt/common/application_start.h"
#include "platform/qt/fonts/font_aliases.h"
#include "stats/extension_tally.h"
#include "ui/Unit1.h"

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
  tallyrix::platform::installFontAliases();
  const std::unique_ptr<QApplication> application =
      tallyrix::platform::startApplication(argc, argv, "tallyrix");
  QApplication::setApplicationName(QStringLiteral("tallyrix"));
  QApplication::setApplicationVersion(QStringLiteral(TALLYRIX_VERSION));
  QApplication::setApplicationDisplayName(QStringLiteral("Tallyrix 1.0"));
  QApplication::setDesktopFileName(QStringLiteral(TALLYRIX_APP_ID));
  QApplication::setWindowIcon(applicationIcon());

  new tallyrix::ui::TForm1;  // sets Form1
  tallyrix::ui::Form1->show();
  const int result = QApplication::exec();

  delete tallyrix::ui::Form1;
  tallyrix::stats::programTally().release();
  return result;
}
