// SPDX-License-Identifier: MIT
// tallyrix [FOLDER]: the program's command line, read before any window or display
// exists. --help and --version answer without a display, a usage error is said before
// one is needed; FOLDER is for the window to enter (StartFolder), as if it had been
// started there. Qt's own options (-platform, -style) are let through for
// QApplication to take.
#pragma once

#include <optional>
#include <string>

namespace tallyrix::ui {

struct CommandLineOutcome {
  // Where set, the program ends here with this status: after the help or the version
  // (1 where they could not be written), or on a usage error (2), each said on stdout or
  // stderr.
  std::optional<int> exitStatus;
  // FOLDER, as given.
  std::optional<std::string> folder = std::nullopt;
};

CommandLineOutcome readCommandLine(int argc, char** argv);

}  // namespace tallyrix::ui
