// SPDX-License-Identifier: MIT
// tallyrix-report [OPTION ...] [PATH ...]: runs the window's folder refresh without a
// window, once per PATH (once with the computer node's name when none is given, as at
// start-up), and prints what each refresh showed in the format asked for; with -r, a
// census of each PATH's whole tree instead.
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/shell_node.h"
#include "platform/sys/error_message.h"
#include "platform/threads/workers.h"
#include "stats/escaped_text.h"
#include "tools/report/census_command.h"
#include "tools/report/checked_output.h"
#include "tools/report/interruption.h"
#include "tools/report/record_commands.h"
#include "tools/report/report_formats.h"
#include "tools/report/report_options.h"
#include "tools/report/report_refresh.h"

namespace {

using namespace tallyrix;

void complain(std::string_view message) {
  std::fprintf(stderr, "tallyrix-report: %s\n", stats::escaped(message).c_str());
}

// Says so where the folder `given` led to could be entered but not listed; true then.
bool reportUnlisted(const report::ReportRefresh& refresh, const std::string& given,
                    bool computerNode, const report::FolderFigures& figures) {
  const auto reason = refresh.whyNotListed();
  if (!reason) return false;
  // The computer node names no folder of its own: the one it shows is named instead.
  complain("cannot read " + (computerNode ? figures.folder : given) + ": " + *reason);
  return true;
}

// The refreshes, each record written as soon as it is made; the exit status. Each
// relative PATH is taken from the directory the report started in, and one that cannot
// be entered prints no record; with --chain, as in the window, from the folder shown
// before it, and one that cannot be entered still prints the folder the list kept.
int runReport(const report::ReportOptions& options, report::CheckedOutput& out) {
  const report::RecordLayout layout =
      options.chain ? report::RecordLayout::chain : report::RecordLayout::schema;
  std::vector<std::string> paths = options.paths;
  const bool computerNode = paths.empty();
  if (computerNode) paths.emplace_back(platform::computerDisplayName);
  report::ReportRefresh refresh;
  bool anyFailed = false;
  out.write(report::reportHeader(options.format, layout));
  for (const std::string& given : paths) {
    const std::string path = options.chain || computerNode ? given : refresh.fromStart(given);
    const auto notEntered = refresh.whyNotEnterable(path);
    if (notEntered) {
      complain("cannot enter " + given + ": " + *notEntered);
      anyFailed = true;
      if (!options.chain) continue;
    }
    std::optional<std::string> record;
    try {
      report::FolderFigures figures = refresh.refresh(path);
      if (!notEntered) anyFailed |= reportUnlisted(refresh, given, computerNode, figures);
      if (!computerNode) figures.path = given;
      record = report::reportRecord(options.format, figures, layout);
    } catch (const std::exception& error) {
      complain(platform::errorMessageOf(error));
      anyFailed = true;
    }
    if (record) out.write(*record);
  }
  out.close();
  return anyFailed ? 1 : 0;
}

int runCensus(report::ReportOptions options, report::CheckedOutput& out) {
  report::CensusCommand command;
  command.request.walk.followLinks = options.follow;
  command.request.walk.oneFileSystem = options.oneFileSystem;
  command.request.walk.withStatus = options.sizes;
  command.request.walkers = platform::workers::cores();
  command.request.view = {options.sort, options.top};
  command.format = options.format;
  command.progress = options.progress;
  command.paths = std::move(options.paths);
  return report::runCensusCommand(command, out);
}

int run(int argc, char** argv, report::CheckedOutput& out) {
  report::ReportOptions options = report::parseReportOptions(argc, argv);
  switch (options.action) {
    case report::ReportOptions::Action::help:
      out.write(report::reportUsage());
      out.close();
      return 0;
    case report::ReportOptions::Action::version:
      out.write("tallyrix-report " TALLYRIX_VERSION "\n");
      out.close();
      return 0;
    case report::ReportOptions::Action::usageError:
      std::fprintf(stderr, "tallyrix-report: %s\n%s\n", options.error.c_str(),
                   report::reportTryHelp);
      return 2;
    case report::ReportOptions::Action::report:
      break;
  }
  if (options.recursive) return runCensus(std::move(options), out);
  if (options.merge) return report::runMergeCommand(options, out);
  if (options.diff) return report::runDiffCommand(options, out);
  if (options.files0From || options.s3Inventory) return report::runListingCommand(options, out);
  return runReport(options, out);
}

}  // namespace

// SIGPIPE keeps its default: a reader that has gone away ends the report, as it ends any
// other tool in a pipeline. Where it is ignored, the write fails with EPIPE instead.
int main(int argc, char** argv) {
  report::endAtOnceOnInterrupt();
  report::CheckedOutput out;
  try {
    return run(argc, argv, out);
  } catch (const report::OutputFailed& error) {
    complain(std::string("cannot write the output: ") + std::strerror(error.code().value()));
    return 1;
  } catch (const std::exception& error) {
    complain(platform::errorMessageOf(error));
    return 1;
  }
}
