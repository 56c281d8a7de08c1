// The main of a test program that builds the window: the offscreen platform, the font
// aliases and the application's title, as the program sets them, then every test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/fonts/font_aliases.h"

namespace tallyrix::testing {

inline int runWindowTests(int argc, char** argv) {
  // Test discovery runs this too, without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::installFontAliases();
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tallyrix 1.0"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace tallyrix::testing
