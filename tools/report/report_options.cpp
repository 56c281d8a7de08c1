// SPDX-License-Identifier: MIT
#include "tools/report/report_options.h"

#include <getopt.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "stats/escaped_text.h"

namespace tallyrix::report {

namespace {

// Values that getopt_long returns for options without a short letter.
enum LongOnly : int {
  sizes = 256,
  follow,
  chain,
  format,
  progress,
  noProgress,
  merge,
  diff,
  files0From,
  from,
  sort,
  top
};

constexpr option longOptions[] = {
    {"format", required_argument, nullptr, LongOnly::format},
    {"recursive", no_argument, nullptr, 'r'},
    {"sizes", no_argument, nullptr, LongOnly::sizes},
    {"follow", no_argument, nullptr, LongOnly::follow},
    {"one-file-system", no_argument, nullptr, 'x'},
    {"chain", no_argument, nullptr, LongOnly::chain},
    {"progress", no_argument, nullptr, LongOnly::progress},
    {"no-progress", no_argument, nullptr, LongOnly::noProgress},
    {"merge", no_argument, nullptr, LongOnly::merge},
    {"diff", no_argument, nullptr, LongOnly::diff},
    {"files0-from", required_argument, nullptr, LongOnly::files0From},
    {"from", required_argument, nullptr, LongOnly::from},
    {"sort", required_argument, nullptr, LongOnly::sort},
    {"top", required_argument, nullptr, LongOnly::top},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// ':' first: a missing value is told apart from an unknown option. -v is kept for the
// scripts that used it before -V.
constexpr char shortOptions[] = ":rxhVv";

// What getopt_long refused in `argument`, said as one line. Its own messages would name
// the program by the path it was started as, and could not be tested in one place.
std::string refusal(std::string_view argument, int shortOption, bool valueMissing) {
  if (argument == "-") {
    const std::string letter = stats::escaped(std::string(1, static_cast<char>(shortOption)));
    return "unknown option -" + letter;
  }
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::vector<std::string_view> matches;
  for (const option* o = longOptions; o->name != nullptr; ++o) {
    const std::string_view candidate = o->name;
    if (candidate == name) {
      matches = {candidate};
      break;
    }
    if (candidate.starts_with(name)) matches.push_back(candidate);
  }
  const std::string shown = stats::escaped(argument);
  if (matches.size() > 1) {
    std::string names;
    for (const std::string_view match : matches)
      names += (names.empty() ? "--" : ", --") + std::string(match);
    return "option " + shown + " is ambiguous (" + names + ")";
  }
  if (matches.size() == 1) {
    if (valueMissing) return "option --" + std::string(matches[0]) + " needs a value";
    return "option --" + std::string(matches[0]) + " takes no value";
  }
  return "unknown option " + shown + " (use -- before a path that begins with -)";
}

ReportOptions usageError(ReportOptions options, std::string error) {
  options.action = ReportOptions::Action::usageError;
  options.error = std::move(error);
  return options;
}

}  // namespace

ReportOptions parseReportOptions(int argc, const char* const* argv) {
  ReportOptions options;
  // getopt_long moves the paths behind the options, so it works on a copy.
  std::vector<std::string> arguments(argv, argv + argc);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  opterr = 0;
  optind = 0;  // glibc: start afresh, as on a first call
  for (;;) {
    const int got = getopt_long(argc, pointers.data(), shortOptions, longOptions, nullptr);
    if (got == -1) break;
    switch (got) {
      case 'r':
        options.recursive = true;
        break;
      case 'x':
        options.oneFileSystem = true;
        break;
      case LongOnly::sizes:
        options.sizes = true;
        break;
      case LongOnly::follow:
        options.follow = true;
        break;
      case LongOnly::chain:
        options.chain = true;
        break;
      case LongOnly::progress:
        options.progress = ReportOptions::Progress::always;
        break;
      case LongOnly::noProgress:
        options.progress = ReportOptions::Progress::never;
        break;
      case LongOnly::merge:
        options.merge = true;
        break;
      case LongOnly::diff:
        options.diff = true;
        break;
      case LongOnly::files0From:
        options.files0From = optarg;
        break;
      case LongOnly::from: {
        const std::string_view source = optarg;
        constexpr std::string_view inventory = "s3-inventory:";
        if (!source.starts_with(inventory) || source.size() == inventory.size()) {
          return usageError(std::move(options), "unknown listing " + stats::escaped(optarg) +
                                                    " (s3-inventory:MANIFEST)");
        }
        options.s3Inventory = std::string(source.substr(inventory.size()));
        break;
      }
      case LongOnly::sort:
        if (std::strcmp(optarg, "count") == 0) {
          options.sort = stats::KeyOrder::count;
        } else if (std::strcmp(optarg, "bytes") == 0) {
          options.sort = stats::KeyOrder::bytes;
        } else if (std::strcmp(optarg, "name") == 0) {
          options.sort = stats::KeyOrder::name;
        } else {
          return usageError(std::move(options),
                            "unknown order " + stats::escaped(optarg) + " (count, bytes or name)");
        }
        break;
      case LongOnly::top: {
        const std::string_view text = optarg;
        std::uint64_t value = 0;
        bool whole = !text.empty() && text.size() <= 18;
        for (const char c : text) {
          whole = whole && c >= '0' && c <= '9';
          value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!whole || value == 0) {
          return usageError(std::move(options),
                            "--top takes a whole number above 0, not " + stats::escaped(optarg));
        }
        options.top = value;
        break;
      }
      case LongOnly::format:
        if (const auto named = reportFormatNamed(optarg)) {
          options.format = *named;
        } else {
          return usageError(std::move(options), "unknown format " + stats::escaped(optarg) +
                                                    " (text, tsv, csv or json)");
        }
        break;
      case 'h':
        options.action = ReportOptions::Action::help;
        return options;
      case 'V':
      case 'v':
        options.action = ReportOptions::Action::version;
        return options;
      default:
        // A short letter refused is in optopt; none of ours can be, so any other refusal
        // is of a long option, which getopt_long has just stepped past.
        if (optopt > 0 && optopt < 256 && std::strchr(shortOptions + 1, optopt) == nullptr) {
          return usageError(std::move(options), refusal("-", optopt, false));
        }
        return usageError(std::move(options), refusal(pointers[optind - 1], optopt, got == ':'));
    }
  }
  for (int i = optind; i < argc; ++i) options.paths.emplace_back(pointers[i]);

  const bool listing = options.files0From || options.s3Inventory;
  if (int{options.recursive} + int{options.merge} + int{options.diff} +
          int{options.files0From.has_value()} + int{options.s3Inventory.has_value()} >
      1) {
    return usageError(std::move(options),
                      "-r, --merge, --diff, --files0-from and --from each make a census of "
                      "their own: give one");
  }
  if (options.sizes && options.s3Inventory) {
    return usageError(std::move(options),
                      "--sizes is for -r and --files0-from: an inventory's sizes come from "
                      "its Size column");
  }
  if (!options.recursive &&
      (options.follow || options.oneFileSystem || (options.sizes && !options.files0From))) {
    return usageError(std::move(options),
                      "--sizes, --follow and --one-file-system are for a census: add -r");
  }
  if (listing && !options.paths.empty()) {
    return usageError(std::move(options),
                      "a listing takes no PATH: " + stats::escaped(options.paths.front()));
  }
  if (options.merge && options.paths.empty()) {
    return usageError(std::move(options), "--merge needs the FILEs of the records to add up");
  }
  if (options.diff && options.paths.size() != 2) {
    return usageError(std::move(options), "--diff takes two records, OLD and NEW");
  }
  const bool census = options.recursive || options.merge || listing;
  if ((options.sort != stats::KeyOrder::count || options.top != 0) && !census) {
    return usageError(std::move(options),
                      "--sort and --top are for a census: -r, --merge or a listing");
  }
  if (options.sort == stats::KeyOrder::bytes && (options.recursive || options.files0From) &&
      !options.sizes) {
    return usageError(std::move(options), "--sort=bytes needs --sizes");
  }
  if ((census || options.diff) && options.chain) {
    return usageError(std::move(options),
                      "--chain is for folder refreshes: a census takes each PATH as given");
  }
  return options;
}

std::string reportUsage() {
  return "Usage: tallyrix-report [OPTION ...] [--] [PATH ...]\n"
         "       tallyrix-report -r [OPTION ...] [--] [PATH ...]\n"
         "       tallyrix-report --merge [OPTION ...] FILE ...\n"
         "       tallyrix-report --diff [OPTION ...] OLD NEW\n"
         "       tallyrix-report --files0-from=FILE [OPTION ...]\n"
         "       tallyrix-report --from=s3-inventory:MANIFEST [OPTION ...]\n"
         "Runs one folder refresh for each PATH, as if it were selected in the Tallyrix\n"
         "window, and prints the summary line and the pie slices. A relative PATH is taken\n"
         "from the directory the report was started in. With no PATH, refreshes once with\n"
         "the computer node, which shows the current directory. With -r, counts every entry\n"
         "that is not a folder in each PATH and below it (the current directory where no\n"
         "PATH is given), keys by count.\n"
         "\n"
         "Options:\n"
         "      --format=FORMAT    text (the default), tsv, csv or json (JSON Lines)\n"
         "      --chain            as the window does: each relative PATH taken from the\n"
         "                         folder shown before it, a PATH not entered printing the\n"
         "                         folder kept, records as before schema_version 1\n"
         "  -r, --recursive        a census of each PATH's whole tree\n"
         "      --sizes            with -r or --files0-from: the bytes of each extension,\n"
         "                         apparent and allocated\n"
         "      --follow           with -r: enter links to folders instead of counting them\n"
         "  -x, --one-file-system  with -r: enter no folder on another file system\n"
         "      --progress         with -r: show the progress line on standard error\n"
         "      --no-progress      with -r: never show it (by default: on a terminal)\n"
         "      --sort=ORDER       a census's keys by count (the default), bytes or name\n"
         "      --top=N            the first N keys of a census, then one row for the rest\n"
         "      --merge            add up the census records (JSON) in the FILEs, - for\n"
         "                         standard input: the shards of one census\n"
         "      --diff             compare two census records (JSON), OLD and NEW, by extension\n"
         "      --files0-from=FILE\n"
         "                         tally the paths in FILE, each ended by a NUL, by\n"
         "                         extension (- for standard input); --sizes looks them up\n"
         "      --from=SOURCE      tally a listing: s3-inventory:MANIFEST, an S3 Inventory\n"
         "                         in CSV form from its manifest.json\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "\n"
         "Long options may be abbreviated where that is unambiguous (--rec, --form=json).\n"
         "Exit status: 0, or 1 if a PATH could not be entered, a refresh failed, a folder\n"
         "of a census or a path of a listing could not be read, or records do not merge, 2 on\n"
         "a usage error, 130 when interrupted.\n"
         "See tallyrix-report(1).\n";
}

}  // namespace tallyrix::report
