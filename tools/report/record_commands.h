// SPDX-License-Identifier: MIT
// The census printed from what others made rather than from a walk: the shards' records
// added up (--merge), two censuses compared (--diff), and a listing of paths or of an
// object store tallied (--files0-from, --from).
#pragma once

#include "tools/report/checked_output.h"
#include "tools/report/report_options.h"

namespace tallyrix::report {

// Each prints its records to `out` and closes it, and returns the exit status: 1 where
// anything could not be read or does not add up (said on standard error as
// "tallyrix-report: ..."), else 0. --merge and --diff print nothing when they fail.
int runMergeCommand(const ReportOptions& options, CheckedOutput& out);
int runDiffCommand(const ReportOptions& options, CheckedOutput& out);
int runListingCommand(const ReportOptions& options, CheckedOutput& out);

}  // namespace tallyrix::report
