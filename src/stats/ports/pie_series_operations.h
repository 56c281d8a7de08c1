// SPDX-License-Identifier: MIT
// What the folder statistics need of the pie series: clear it, and append slices.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallyrix::stats {

// A slice colour: red in the low byte, then green, then blue; the high byte is ignored.
using SliceColour = std::uint32_t;

class PieSeriesOperations {
 public:
  virtual ~PieSeriesOperations() = default;

  // Removes every slice. Only schedules a repaint.
  virtual void clear() = 0;

  // Appends a slice after those already there. Only schedules a repaint.
  virtual void addSlice(double value, std::string_view label, SliceColour colour) = 0;
};

}  // namespace tallyrix::stats
