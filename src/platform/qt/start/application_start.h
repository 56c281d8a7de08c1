// SPDX-License-Identifier: MIT
// Brings up the application object the way the program needs it on any desktop, or on
// none: it starts no session bus and makes no runtime folder of its own, and where no
// display can be opened it says so in one line and ends the process with status 1
// rather than aborting.
#pragma once

#include <QApplication>
#include <memory>

namespace tallyrix::platform {

// `program` names the program in the one line written where there is no display:
// "PROGRAM: cannot open the display: REASON".
std::unique_ptr<QApplication> startApplication(int& argc, char** argv, const char* program);

}  // namespace tallyrix::platform
