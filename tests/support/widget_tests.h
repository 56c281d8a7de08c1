// The main of a test program that makes widgets: the offscreen platform, the font aliases
// and the application's title, as the program sets them, then every test.
#pragma once

namespace tallyrix::testing {

int runWidgetTests(int argc, char** argv);

}  // namespace tallyrix::testing
