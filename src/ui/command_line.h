// SPDX-License-Identifier: MIT
// tallyrix [FOLDER]: the program's command line, read before any window or display
// exists. --help and --version answer without a display, a usage error is said before
// one is needed, and FOLDER becomes the current directory, so that the window starts as
// if it had been started there. Qt's own options (-platform, -style) are let through for
// QApplication to take.
#pragma once

#include <optional>

namespace tallyrix::ui {

struct CommandLineOutcome {
  // Where set, the program ends here with this status: after the help or the version
  // (1 where they could not be written), on a usage error (2), or where FOLDER cannot be
  // entered (1), each said on stdout or stderr.
  std::optional<int> exitStatus;
  // FOLDER was given, and entered: the window selects it in its tree.
  bool folderGiven = false;
};

CommandLineOutcome readCommandLine(int argc, char** argv);

}  // namespace tallyrix::ui
