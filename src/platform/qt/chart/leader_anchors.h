// SPDX-License-Identifier: MIT
// Where the arrows of marked slices start on the pie's edge: each on its own slice, as near
// the middle of its arc as the arrows already started beside it allow, so that no two start
// from one point, however thin their slices.
#pragma once

#include <vector>

#include "platform/qt/chart/pie_geometry.h"
#include "platform/qt/chart/slice_angles.h"

namespace tallyrix::platform {

// How far apart along the pie's edge two arrows start, at least: their dark edges, 3 pixels
// wide, then keep a pixel between them.
inline constexpr double arrowStartGap = 4;

class LeaderAnchors {
 public:
  explicit LeaderAnchors(const PieGeometry& pie) : pie_(pie) {}

  struct Start {
    double angle = 0;
    bool apart = true;  // keeps the gap to every arrow started
  };
  // The clock angle inside the slice where its arrow starts: the nearest its middle that
  // keeps the gap to the arrows started; where the slice is too thin for that, the one
  // farthest from them.
  Start find(const SliceSpan& span) const;
  void add(double clockDegrees);

 private:
  PieGeometry pie_;
  std::vector<double> taken_;  // in increasing order
};

}  // namespace tallyrix::platform
