// SPDX-License-Identifier: MIT
#include "tools/report/report_options.h"

#include <string_view>

#include "stats/escaped_text.h"

namespace tallyrix::report {

namespace {

bool setFormat(std::string_view name, ReportOptions& options) {
  if (const auto format = reportFormatNamed(name)) {
    options.format = *format;
    return true;
  }
  options.action = ReportOptions::Action::usageError;
  options.error = "unknown format " + stats::escaped(name) + " (text, tsv, csv or json)";
  return false;
}

}  // namespace

ReportOptions parseReportOptions(int argc, const char* const* argv) {
  ReportOptions options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.paths.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      options.action = ReportOptions::Action::help;
      return options;
    } else if (argument == "--version" || argument == "-v") {
      options.action = ReportOptions::Action::version;
      return options;
    } else if (argument == "--recursive") {
      options.recursive = true;
    } else if (argument == "--sizes") {
      options.sizes = true;
    } else if (argument == "--follow") {
      options.follow = true;
    } else if (argument == "--one-file-system") {
      options.oneFileSystem = true;
    } else if (argument[1] != '-' &&
               argument.find_first_not_of("rx", 1) == std::string_view::npos) {
      for (const char letter : argument.substr(1)) {
        (letter == 'r' ? options.recursive : options.oneFileSystem) = true;
      }
    } else if (argument.starts_with("--format=")) {
      if (!setFormat(argument.substr(9), options)) return options;
    } else if (argument == "--format") {
      if (i + 1 == argc) {
        options.action = ReportOptions::Action::usageError;
        options.error = "--format needs a value";
        return options;
      }
      if (!setFormat(argv[++i], options)) return options;
    } else {
      options.action = ReportOptions::Action::usageError;
      options.error = "unknown option " + stats::escaped(argument) + " (use -- before such a path)";
      return options;
    }
  }
  if (!options.recursive && (options.sizes || options.follow || options.oneFileSystem)) {
    options.action = ReportOptions::Action::usageError;
    options.error = "--sizes, --follow and --one-file-system are for a census: add -r";
  }
  return options;
}

std::string reportUsage() {
  return "Usage: tallyrix-report [OPTION ...] [--] [PATH ...]\n"
         "       tallyrix-report -r [OPTION ...] [--] [PATH ...]\n"
         "Runs one folder refresh for each PATH, as if it were selected in the Tallyrix\n"
         "window, starting on the current directory, and prints the summary line and the pie\n"
         "slices. With no PATH, refreshes once with the computer node, which shows the\n"
         "current directory. With -r, counts every entry that is not a folder in each PATH\n"
         "and below it (the current directory where no PATH is given), keys by count.\n"
         "\n"
         "Options:\n"
         "  --format=FORMAT        text (the default), tsv, csv or json (JSON Lines)\n"
         "  -r, --recursive        a census of each PATH's whole tree\n"
         "      --sizes            with -r: the bytes of each extension, apparent and allocated\n"
         "      --follow           with -r: enter links to folders instead of counting them\n"
         "  -x, --one-file-system  with -r: enter no folder on another file system\n"
         "  -h, --help             show this help and exit\n"
         "  -v, --version          show the version and exit\n"
         "\n"
         "Exit status: 0, or 1 if a PATH could not be entered, a refresh failed or a folder\n"
         "of a census could not be read, 2 on a usage error, 130 when interrupted.\n"
         "See tallyrix-report(1).\n";
}

}  // namespace tallyrix::report
