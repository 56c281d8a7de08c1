// tallyrix-report [PATH ...]: runs the window's folder refresh without a window, once per
// PATH (once with the computer node's name when none is given, as at start-up), and
// prints the summary line and the slices each refresh produced.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/collation.h"
#include "platform/file_list.h"
#include "platform/shell/shell_node.h"
#include "stats/folder_statistics.h"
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
    "Runs one folder refresh for each PATH, as if it were selected in the Tallyrix window,\n"
    "starting on the current directory, and prints the summary line and the pie slices.\n"
    "With no PATH, refreshes once with the computer node, which shows the current directory.\n";

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr, "tallyrix-report: unknown option %s (use -- before such a path)\n%s",
                   report::escaped(argument).c_str(), usage);
      return 2;
    } else {
      paths.emplace_back(argument);
    }
  }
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
