// SPDX-License-Identifier: MIT
// Tests between straight segments and rectangles on the screen, for keeping the marks'
// lines apart from each other and from the boxes.
#pragma once

#include <QPointF>
#include <QRectF>

namespace tallyrix::platform {

struct Segment {
  QPointF from;
  QPointF to;
};

// Whether two segments have a point in common, their ends included.
bool segmentsMeet(const Segment& a, const Segment& b);

// Whether a segment has a point inside the rectangle or on its edge.
bool segmentMeetsRect(const Segment& segment, const QRectF& rect);

}  // namespace tallyrix::platform
