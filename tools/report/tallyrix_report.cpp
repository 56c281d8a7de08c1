// SPDX-License-Identifier: MIT
// tallyrix-report [OPTION ...] [PATH ...]: runs the window's folder refresh without a
// window, once per PATH (once with the computer node's name when none is given, as at
// start-up), and prints what each refresh showed in the format asked for; with -r, a
// census of each PATH's whole tree instead.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "platform/shell/shell_node.h"
#include "platform/workers.h"
#include "stats/escaped_text.h"
#include "tools/report/census_command.h"
#include "tools/report/report_formats.h"
#include "tools/report/report_options.h"
#include "tools/report/report_refresh.h"

namespace {

using namespace tallyrix;

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "tallyrix-report: %s\n", stats::escaped(message).c_str());
}

int runCensus(report::ReportOptions options) {
  report::CensusCommand command;
  command.request.walk.followLinks = options.follow;
  command.request.walk.oneFileSystem = options.oneFileSystem;
  command.request.walk.withStatus = options.sizes;
  command.request.walkers = platform::workers::cores();
  command.format = options.format;
  command.paths = std::move(options.paths);
  return report::runCensusCommand(command);
}

}  // namespace

int main(int argc, char** argv) {
  report::ReportOptions options = report::parseReportOptions(argc, argv);
  switch (options.action) {
    case report::ReportOptions::Action::help:
      writeOut(report::reportUsage());
      return std::fflush(stdout) == 0 ? 0 : 1;
    case report::ReportOptions::Action::version:
      writeOut("tallyrix-report " TALLYRIX_VERSION "\n");
      return std::fflush(stdout) == 0 ? 0 : 1;
    case report::ReportOptions::Action::usageError:
      std::fprintf(stderr, "tallyrix-report: %s\n%s", options.error.c_str(),
                   report::reportUsage().c_str());
      return 2;
    case report::ReportOptions::Action::report:
      break;
  }
  if (options.recursive) return runCensus(std::move(options));
  if (options.paths.empty()) options.paths.emplace_back(platform::computerDisplayName);

  try {
    report::ReportRefresh refresh;
    bool anyFailed = false;
    writeOut(report::reportHeader(options.format));
    for (const std::string& path : options.paths) {
      // The refresh still runs, so that what is printed is what the window would show.
      if (const auto reason = refresh.whyNotEnterable(path)) {
        complain("cannot enter " + path + ": " + *reason);
        anyFailed = true;
      }
      try {
        writeOut(report::reportRecord(options.format, refresh.refresh(path)));
      } catch (const std::exception& error) {
        complain(error.what());
        anyFailed = true;
      }
    }
    return std::fflush(stdout) == 0 && !anyFailed ? 0 : 1;
  } catch (const std::exception& error) {
    complain(error.what());
    return 1;
  }
}
