// SPDX-License-Identifier: MIT
// tallyrix-report --recursive: a census of each PATH's tree, one record per PATH.
#pragma once

#include <string>
#include <vector>

#include "tools/report/census_report.h"
#include "tools/report/checked_output.h"
#include "tools/report/report_formats.h"
#include "tools/report/report_options.h"

namespace tallyrix::report {

struct CensusCommand {
  CensusRequest request;
  ReportFormat format = ReportFormat::text;
  ReportOptions::Progress progress = ReportOptions::Progress::automatic;
  std::vector<std::string> paths;  // the current directory where empty
};

// Runs the census of each path and prints its record; problems go to standard error as
// "tallyrix-report: cannot read PATH: REASON" as they are met. The exit status: 1 where
// anything could not be read or printed, else 0. SIGINT ends it at once with 130.
// Every record goes to `out`, which throws OutputFailed where it cannot be written; the
// output is closed at the end.
int runCensusCommand(const CensusCommand& command, CheckedOutput& out);

}  // namespace tallyrix::report
