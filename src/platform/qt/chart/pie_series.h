// SPDX-License-Identifier: MIT
// The chart's pie series: the slices the program adds, kept exactly as given (in order,
// never sorted or grouped), for the chart to draw when it next paints.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/ports/pie_series_operations.h"

namespace tallyrix::platform {

class TChart;

class TPieSeries final : public stats::PieSeriesOperations {
 public:
  explicit TPieSeries(TChart& chart) : chart_(chart) {}
  TPieSeries(const TPieSeries&) = delete;
  TPieSeries& operator=(const TPieSeries&) = delete;

  void clear() override;
  void addSlice(double value, std::string_view label, stats::SliceColour colour) override;

  std::size_t count() const { return values_.size(); }
  std::span<const double> values() const { return values_; }
  std::span<const std::string> labels() const { return labels_; }
  std::span<const stats::SliceColour> colours() const { return colours_; }

 private:
  TChart& chart_;
  std::vector<double> values_;
  std::vector<std::string> labels_;  // UTF-8 bytes, possibly invalid
  std::vector<stats::SliceColour> colours_;
};

}  // namespace tallyrix::platform
