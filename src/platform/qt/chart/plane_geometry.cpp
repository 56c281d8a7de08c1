// SPDX-License-Identifier: MIT
#include "platform/qt/chart/plane_geometry.h"

#include <algorithm>

namespace tallyrix::platform {

namespace {

// Decides contact without working out crossing points. segmentsMeet uses the signs from cross to
// see on which side of one segment the other's ends lie, and turns to withinBox when an end is in
// line with it. segmentMeetsRect instead narrows a parameter range along the segment.
double cross(QPointF origin, QPointF a, QPointF b) {
  return (a.x() - origin.x()) * (b.y() - origin.y()) - (a.y() - origin.y()) * (b.x() - origin.x());
}

int side(double value) { return (value > 0) - (value < 0); }

// Proves that a point lies on the segment only if it is already known to be on the line through a
// and b.
bool withinBox(QPointF a, QPointF b, QPointF point) {
  return point.x() >= std::min(a.x(), b.x()) && point.x() <= std::max(a.x(), b.x()) &&
         point.y() >= std::min(a.y(), b.y()) && point.y() <= std::max(a.y(), b.y());
}

}  // namespace

bool segmentsMeet(const Segment& a, const Segment& b) {
  const int d1 = side(cross(b.from, b.to, a.from));
  const int d2 = side(cross(b.from, b.to, a.to));
  const int d3 = side(cross(a.from, a.to, b.from));
  const int d4 = side(cross(a.from, a.to, b.to));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && withinBox(b.from, b.to, a.from)) ||
         (d2 == 0 && withinBox(b.from, b.to, a.to)) ||
         (d3 == 0 && withinBox(a.from, a.to, b.from)) || (d4 == 0 && withinBox(a.from, a.to, b.to));
}

bool segmentMeetsRect(const Segment& segment, const QRectF& rect) {
  // Clips the segment's parameter range to each pair of the rectangle's edges in turn.
  double low = 0;
  double high = 1;
  const QPointF delta = segment.to - segment.from;
  auto clip = [&](double start, double step, double min, double max) {
    // Parallel to these edges the segment has no crossing to divide by: it lies between them
    // throughout or not at all.
    if (step == 0) return start >= min && start <= max;
    double enter = (min - start) / step;
    double leave = (max - start) / step;
    if (enter > leave) std::swap(enter, leave);
    low = std::max(low, enter);
    high = std::min(high, leave);
    return low <= high;
  };
  return clip(segment.from.x(), delta.x(), rect.left(), rect.right()) &&
         clip(segment.from.y(), delta.y(), rect.top(), rect.bottom());
}

}  // namespace tallyrix::platform
