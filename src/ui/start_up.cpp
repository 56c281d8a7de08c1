// SPDX-License-Identifier: MIT
#include "ui/start_up.h"

#include "platform/qt/common/application_start.h"
#include "platform/qt/common/qt_text.h"
#include "platform/qt/common/standard_error_box.h"
#include "platform/qt/fonts/font_aliases.h"
#include "stats/extension_tally.h"
#include "ui/Unit1.h"
#include "ui/program_version.h"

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

TForm1& openMainWindow() {
  new TForm1;  // sets Form1
  Form1->show();
  return *Form1;
}

void closeMainWindow() {
  delete Form1;
  Form1 = nullptr;
  stats::programTally().release();
}

}  // namespace tallyrix::ui
