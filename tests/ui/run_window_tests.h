// The main of a test program that builds the window: the offscreen platform, the font
// aliases and the application's title, as the program sets them, then every test.
#pragma once

#include "tests/support/widget_tests.h"

namespace tallyrix::testing {

inline int runWindowTests(int argc, char** argv) { return runWidgetTests(argc, argv); }

}  // namespace tallyrix::testing
