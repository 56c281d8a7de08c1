// SPDX-License-Identifier: MIT
// The pie as it lies on the screen: a flat cylinder seen from 45 degrees above its plane,
// so its top face is an ellipse and the front of its side shows below it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>

#include "platform/qt/chart/plane_geometry.h"
#include "platform/qt/chart/slice_angles.h"

namespace tallyrix::platform {

// Seen from 45 degrees above, a circle's height on screen is sin 45 degrees of its width.
inline constexpr double pieTilt = 0.70710678118654752;

struct PieGeometry {
  QPointF centre;  // of the top face
  double radiusX = 0;
  double radiusY = 0;
  double depth = 0;  // height of the side wall on the screen

  QRectF topRect() const;
  QRectF bottomRect() const;
  QPointF rimPoint(double clockDegrees) const;
  // The unit vector from the centre towards the rim point, as drawn.
  QPointF outward(double clockDegrees) const;
  // Where a slice's arrow starts: on the edge of the pie as seen, the rim of the top face
  // at the back and the foot of the side wall in front.
  QPointF markAnchor(double clockDegrees) const;
  // How far the rim moves on the screen per radian at that angle.
  double rimSpeed(double clockDegrees) const;

  // Whether a rectangle or a segment reaches the pie's shape as drawn: the top face, the
  // bottom face under it and the side between them.
  bool meets(const QRectF& rect) const;
  bool meets(const Segment& segment) const;
  // The clock angle of the slice seen at a point of the top face or of the side wall.
  std::optional<double> clockAngleAt(QPointF point) const;
};

// The side wall shows from three o'clock through six to nine o'clock.
inline constexpr double frontStart = 90.0;
inline constexpr double frontEnd = 270.0;

// The part of a slice whose side wall is in view, if any.
std::optional<SliceSpan> visibleWall(const SliceSpan& span);

// Angles as QPainterPath and QPainter take them: degrees counter-clockwise from three o'clock.
inline double painterAngle(double clockDegrees) { return 90.0 - clockDegrees; }

}  // namespace tallyrix::platform
