// SPDX-License-Identifier: MIT
#include "platform/qt/chart/slice_angles.h"

#include <cmath>

namespace tallyrix::platform {

namespace {

double drawnValue(double value) { return std::isfinite(value) && value > 0 ? value : 0.0; }

}  // namespace

std::vector<SliceSpan> sliceSpans(std::span<const double> values) {
  double total = 0;
  for (double value : values) total += drawnValue(value);

  std::vector<SliceSpan> spans(values.size());
  if (!(total > 0) || !std::isfinite(total)) return spans;

  // Each boundary comes from the running sum, so rounding never accumulates and the last
  // slice closes the circle exactly.
  double sumBefore = 0;
  double startAngle = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    sumBefore += drawnValue(values[i]);
    const double endAngle = i + 1 == values.size() ? 360.0 : 360.0 * (sumBefore / total);
    spans[i] = {startAngle, endAngle - startAngle};
    startAngle = endAngle;
  }
  return spans;
}

}  // namespace tallyrix::platform
