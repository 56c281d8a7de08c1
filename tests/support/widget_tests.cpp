// SPDX-License-Identifier: MIT
#include "tests/support/widget_tests.h"

#include <gtest/gtest.h>

#include "platform/qt/fonts/font_aliases.h"
#include "platform/qt/start/application_start.h"
#include "tests/support/child_process_test.h"

namespace tallyrix::testing {

std::unique_ptr<QApplication> startTestApplication(int& argc, char** argv) {
  platform::installFontAliases();
  auto application = platform::startApplication(argc, argv, "tallyrix");
  QApplication::setApplicationDisplayName(QStringLiteral("Tallyrix 1.0"));
  return application;
}

int runWidgetTests(int argc, char** argv, const ApplicationStart& startApplication) {
  // Test discovery runs this too, without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QApplication> application = startApplication(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  leaveOutChildProcessTestsUnlessAChild();
  return RUN_ALL_TESTS();
}

}  // namespace tallyrix::testing
