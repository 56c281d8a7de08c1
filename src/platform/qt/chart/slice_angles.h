// SPDX-License-Identifier: MIT
// Where each slice of the pie lies around the centre: angles proportional to the values,
// in the order the slices were given.
#pragma once

#include <numbers>
#include <span>
#include <vector>

namespace tallyrix::platform {

// Angles in this chart are clock degrees: 0 at twelve o'clock, growing clockwise as seen on
// the screen. The first slice starts at twelve o'clock and the others follow it clockwise,
// so the pie reads like a clock face in the order the slices were added.
struct SliceSpan {
  double start = 0;
  double sweep = 0;

  double end() const { return start + sweep; }
  double middle() const { return start + sweep / 2; }
};

inline double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A value that is negative, zero or not finite gets an empty span; when no value is
// positive every span is empty.
std::vector<SliceSpan> sliceSpans(std::span<const double> values);

}  // namespace tallyrix::platform
