// tallyrix-report [PATH ...]: runs the window's folder refresh without a window, once per
// PATH (once with the computer node's name when none is given, as at start-up), and
// prints the summary line and the slices each refresh produced.
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/collation.h"
#include "platform/file_list.h"
#include "platform/shell/shell_node.h"
#include "stats/folder_statistics.h"
#include "tools/report/census_command.h"
#include "tools/report/report_format.h"

namespace {

using namespace tallyrix;

class GivenPath final : public stats::FolderPathSource {
 public:
  std::string path;
  std::string selectedFolderPath() override { return path; }
};

class RecordedStrip final : public stats::TextDisplay {
 public:
  std::string text;
  void setText(const std::string& newText) override { text = newText; }
};

class RecordedPie final : public stats::PieSeriesOperations {
 public:
  std::vector<report::Slice> slices;
  void clear() override { slices.clear(); }
  void addSlice(double value, std::string_view label, stats::SliceColour colour) override {
    slices.push_back({value, std::string(label), colour});
  }
};

constexpr const char* usage =
    "Usage: tallyrix-report [--] [PATH ...]\n"
    "       tallyrix-report -r [--sizes] [--follow] [-x] [--] [PATH ...]\n"
    "Runs one folder refresh for each PATH, as if it were selected in the Tallyrix window,\n"
    "starting on the current directory, and prints the summary line and the pie slices.\n"
    "With no PATH, refreshes once with the computer node, which shows the current directory.\n"
    "\n"
    "  -r, --recursive        count every entry that is not a folder in PATH and below it\n"
    "                         (the current directory where no PATH is given)\n"
    "      --sizes            with -r: the bytes of each extension, apparent and allocated\n"
    "      --follow           with -r: enter links to folders instead of counting them\n"
    "  -x, --one-file-system  with -r: enter no folder on another file system\n";

// The cores this process may run on: its affinity mask, so `taskset -c 0,1` gives 2.
unsigned availableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

struct Options {
  bool recursive = false;
  bool sizes = false;
  bool follow = false;
  bool oneFileSystem = false;
  std::vector<std::string> paths;
};

int usageError(const std::string& message) {
  std::fprintf(stderr, "tallyrix-report: %s\n%s", message.c_str(), usage);
  return 2;
}

// The options, or the exit status where the command ends here (help, a usage error).
std::variant<Options, int> parseOptions(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.paths.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      std::fputs(usage, stdout);
      return 0;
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
    } else {
      return usageError("unknown option " + report::escaped(argument) +
                        " (use -- before such a path)");
    }
  }
  if (!options.recursive && (options.sizes || options.follow || options.oneFileSystem)) {
    return usageError("--sizes, --follow and --one-file-system count a tree: they need -r");
  }
  return options;
}

int runCensus(Options options) {
  report::CensusCommand command;
  command.request.walk.followLinks = options.follow;
  command.request.walk.oneFileSystem = options.oneFileSystem;
  command.request.walk.withStatus = options.sizes;
  command.request.walkers = availableCores();
  command.paths = std::move(options.paths);
  return report::runCensusCommand(command);
}

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parseOptions(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  Options& options = std::get<Options>(parsed);
  if (options.recursive) return runCensus(std::move(options));
  std::vector<std::string>& paths = options.paths;
  if (paths.empty()) paths.emplace_back(platform::computerDisplayName);

  try {
    platform::FileList list(platform::Collation::forUserLocale());
    GivenPath tree;
    RecordedStrip strip;
    RecordedPie pie;
    stats::ExtensionTally& tally = stats::programTally();
    bool anyFailed = false;
    for (const std::string& path : paths) {
      tree.path = path;
      try {
        stats::refreshFolder({tree, list, strip, pie, tally});
        writeOut(report::reportBlock(strip.text, pie.slices));
      } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "tallyrix-report: %s\n", report::escaped(error.what()).c_str());
        anyFailed = true;
      }
    }
    tally.release();
    return std::fflush(stdout) == 0 && !anyFailed ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tallyrix-report: %s\n", report::escaped(error.what()).c_str());
    return 1;
  }
}
