// SPDX-License-Identifier: MIT
// Stacks the marks of one column: boxes kept in their order, apart from each other, each as
// near the height it wants as the others allow.
#pragma once

#include <span>
#include <vector>

namespace tallyrix::platform {

struct ColumnStack {
  std::vector<double> tops;
  // The boxes were more than the column could hold gap apart: they are spread evenly over
  // it, in order, with less room between them.
  bool spread = false;
  // Spread so tightly that each overlaps the next, by overlap pixels.
  bool crowded = false;
  double overlap = 0;
};

// wantedCentres and heights are in the boxes' order, top to bottom. The boxes lie within
// [top, bottom], gap apart; the sum of squared distances from the wanted heights is least.
ColumnStack stackInColumn(std::span<const double> wantedCentres, std::span<const double> heights,
                          double top, double bottom, double gap);

}  // namespace tallyrix::platform
