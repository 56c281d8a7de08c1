// SPDX-License-Identifier: MIT
// The program's start-up, one for the program, the window's tests, the memcheck driver and
// the window benchmark: the application made as the program makes it, then its one window
// opened and, at the end, closed with what the program keeps released.
#pragma once

#include <QApplication>
#include <memory>
#include <string>

namespace tallyrix::ui {

class TForm1;

// The font stand-ins first, so that the first font lookup sees them, then the application
// with the program's name, version and title. `argc` must outlive the application.
std::unique_ptr<QApplication> startApplication(int& argc, char** argv);

// Makes the program's one window, Form1, whose construction already runs the first folder
// refresh on the working directory, and shows it. With `selectWorkingDirectory` (a FOLDER
// given on the command line) the tree then selects that folder too, so that it is watched
// as any folder selected; where no node leads to it, the window shows it as before.
TForm1& openMainWindow(bool selectWorkingDirectory = false);

// Has Form1's tree select the folder at `path` as soon as the nodes on the way are read,
// waiting for none of them.
void selectInTree(const std::string& path);

// Deletes Form1 and releases the tally that its refreshes kept.
void closeMainWindow();

}  // namespace tallyrix::ui
