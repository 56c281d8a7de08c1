// SPDX-License-Identifier: MIT
// The main of a test program that makes widgets: the offscreen platform and an application
// made as `startApplication` makes it (by default the font aliases and the application's
// title, as the program sets them), then every test.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>

namespace tallyrix::testing {

using ApplicationStart = std::function<std::unique_ptr<QApplication>(int& argc, char** argv)>;

// The font aliases, then the application with the program's title.
std::unique_ptr<QApplication> startTestApplication(int& argc, char** argv);

int runWidgetTests(int argc, char** argv,
                   const ApplicationStart& startApplication = startTestApplication);

}  // namespace tallyrix::testing
