// What the refresh tests share: a pie and a strip that record what they were given, a
// tree whose selected path the test sets, and a fixture that runs refreshes with them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_list.h"
#include "stats/folder_statistics.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::stats {

struct Slice {
  double value;
  std::string label;
  stats::SliceColour colour;
  bool operator==(const Slice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Slice& slice) {
  return out << "{" << slice.value << ", " << slice.label << ", " << slice.colour << "}";
}

class RecordingPie final : public stats::PieSeriesOperations {
 public:
  std::vector<Slice> slices;
  int clears = 0;
  void clear() override {
    ++clears;
    slices.clear();
  }
  void addSlice(double value, std::string_view label, stats::SliceColour colour) override {
    slices.push_back({value, std::string(label), colour});
  }
};

class RecordingStrip final : public stats::TextDisplay {
 public:
  std::string text;
  void setText(const std::string& newText) override { text = newText; }
};

class SelectedPath final : public stats::FolderPathSource {
 public:
  std::string path;
  std::string selectedFolderPath() override { return path; }
};

class Refresh : public ::testing::Test {
 protected:
  void select(const std::string& path) {
    tree.path = path;
    refreshFolder({tree, list, strip, pie, tally});
  }

  testing::TempFolder folder;
  testing::CurrentDirectoryGuard back;
  platform::FileList list{platform::Collation::forLocale("root")};
  SelectedPath tree;
  RecordingStrip strip;
  RecordingPie pie;
  ExtensionTally tally;
};

}  // namespace tallyrix::stats
