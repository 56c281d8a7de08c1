// The main of a test program that builds the window: the offscreen platform, the font
// aliases, the application's start and its title, as the program sets them, then every
// test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/common/application_start.h"
#include "platform/qt/fonts/font_aliases.h"

namespace tallyrix::testing {

inline int runWindowTests(int argc, char** argv) {
  // Test discovery runs this too, without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::installFontAliases();
  const auto application = platform::startApplication(argc, argv, "tallyrix");
  QApplication::setApplicationDisplayName(QStringLiteral("Tallyrix 1.0"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace tallyrix::testing
