// SPDX-License-Identifier: MIT
// Ctrl-C for tallyrix-report: the tool ends at once with status 130, and whatever it
// prints is either printed whole or not at all.
#pragma once

#include <string_view>

#include "tools/report/checked_output.h"

namespace tallyrix::report {

// From now on SIGINT ends the process with status 130, clearing a progress line first.
void endAtOnceOnInterrupt();

// Whether a progress line is on standard error, to be cleared should SIGINT come.
void setProgressLineShown(bool shown);

// Writes `text` to the output in full; SIGINT meanwhile ends the process after it, not
// in the middle. Throws OutputFailed where the write fails.
void writeWhole(CheckedOutput& out, std::string_view text);

}  // namespace tallyrix::report
