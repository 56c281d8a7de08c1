#include "tests/support/widget_tests.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/fonts/font_aliases.h"
#include "tests/support/child_process_test.h"

namespace tallyrix::testing {

int runWidgetTests(int argc, char** argv) {
  // Test discovery runs this too, without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::installFontAliases();
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tallyrix 1.0"));
  ::testing::InitGoogleTest(&argc, argv);
  leaveOutChildProcessTestsUnlessAChild();
  return RUN_ALL_TESTS();
}

}  // namespace tallyrix::testing
