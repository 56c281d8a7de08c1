// SPDX-License-Identifier: MIT
// Signals for tallyrix-report: Ctrl-C (SIGINT) and SIGTERM end the tool at once with status
// 130 or 143, a record being printed is finished first where the output takes it at once,
// and a file-size limit makes a write fail rather than killing the tool.
#pragma once

#include <string_view>

#include "tools/report/checked_output.h"

namespace tallyrix::report {

// From now on SIGINT and SIGTERM end the process with 128 + the signal, clearing a
// progress line first, and SIGXFSZ is ignored, so that a write past RLIMIT_FSIZE fails
// with EFBIG and is reported as any failed write is.
void endAtOnceOnInterrupt();

// Whether a progress line is on standard error, to be cleared should a signal end the tool.
void setProgressLineShown(bool shown);

// Writes `text` to the output in full; a signal meanwhile ends the process after it, not
// in the middle, unless the output has not taken the rest within a moment (a reader that
// does not read): then at once. Throws OutputFailed where the write fails.
void writeWhole(CheckedOutput& out, std::string_view text);

}  // namespace tallyrix::report
