// SPDX-License-Identifier: MIT
// tallyrix [FOLDER]: the program's command line, read before any window exists. --help
// and --version answer without a display; FOLDER becomes the current directory, so that
// the window starts as if it had been started there.
#pragma once

#include <optional>

namespace tallyrix::ui {

struct CommandLineOutcome {
  // Where set, the program ends here with this status: after the help or the version,
  // on a usage error, or where FOLDER cannot be entered (each said on stdout or stderr).
  std::optional<int> exitStatus;
  // The command line holds options this program does not know, which may be Qt's own
  // (-platform, -style): read it again once QApplication has taken those out.
  bool readAgainAfterQt = false;
  // FOLDER was given, and entered: the window selects it in its tree.
  bool folderGiven = false;
};

// `qtOptionsTaken`: whether QApplication has already removed its own options from argv.
CommandLineOutcome readCommandLine(int argc, char** argv, bool qtOptionsTaken);

}  // namespace tallyrix::ui
