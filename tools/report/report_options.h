// SPDX-License-Identifier: MIT
// tallyrix-report's command line: the options, the paths after them, and the help text
// that names every option.
#pragma once

#include <string>
#include <vector>

#include "tools/report/report_formats.h"

namespace tallyrix::report {

struct ReportOptions {
  enum class Action { report, help, version, usageError };
  Action action = Action::report;
  ReportFormat format = ReportFormat::text;
  // A census of each PATH's tree rather than one folder refresh, and how it walks.
  bool recursive = false;
  bool sizes = false;
  bool follow = false;
  bool oneFileSystem = false;
  std::vector<std::string> paths;
  std::string error;  // for a usage error: what was wrong
};

ReportOptions parseReportOptions(int argc, const char* const* argv);

// The --help text.
std::string reportUsage();

}  // namespace tallyrix::report
