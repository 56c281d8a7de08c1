// SPDX-License-Identifier: MIT
// The logic's ports as the tests stand them in where no widget is wanted: a pie and a
// strip that record what the refresh gives them, and a tree whose selected path the test
// sets.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "stats/ports/folder_path_source.h"
#include "stats/ports/pie_series_operations.h"
#include "stats/ports/text_display.h"

namespace tallyrix::testing {

// One slice of the pie, as a refresh adds it or a test gives it to a chart.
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

}  // namespace tallyrix::testing
