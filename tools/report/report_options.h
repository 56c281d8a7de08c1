// SPDX-License-Identifier: MIT
// tallyrix-report's command line: the options, the paths after them, and the help text
// that names every option. Options are read as getopt_long reads them: long ones by any
// unambiguous abbreviation, short ones bundled, options and paths in any order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/census_order.h"
#include "tools/report/report_formats.h"

namespace tallyrix::report {

struct ReportOptions {
  enum class Action { report, help, version, usageError };
  // Whether the census's progress line is shown: on a terminal that can rewrite a line,
  // always, or never.
  enum class Progress { automatic, always, never };
  Action action = Action::report;
  ReportFormat format = ReportFormat::text;
  // Each relative PATH taken from the folder shown before it, as the window takes a name,
  // rather than from the directory the report was started in.
  bool chain = false;
  // A census of each PATH's tree rather than one folder refresh, and how it walks.
  bool recursive = false;
  bool sizes = false;
  bool follow = false;
  bool oneFileSystem = false;
  Progress progress = Progress::automatic;
  // The census printed from records rather than walked: --merge (the FILEs are the
  // operands), --diff (OLD and NEW are), or a listing (--files0-from, --from).
  bool merge = false;
  bool diff = false;
  std::optional<std::string> files0From;
  std::optional<std::string> s3Inventory;  // the MANIFEST of --from=s3-inventory:MANIFEST
  // How a census's keys are shown: --sort and --top (0: every key).
  stats::KeyOrder sort = stats::KeyOrder::count;
  std::uint64_t top = 0;
  std::vector<std::string> paths;  // the operands: PATHs, or the FILEs of --merge and --diff
  std::string error;               // for a usage error: what was wrong, in one line
};

ReportOptions parseReportOptions(int argc, const char* const* argv);

// The --help text.
std::string reportUsage();

// The line that follows a usage error.
inline constexpr char reportTryHelp[] = "Try 'tallyrix-report --help'.";

}  // namespace tallyrix::report
