// The pie as it lies on the screen: a flat cylinder seen from 45 degrees above its plane,
// so its top face is an ellipse and the front of its side shows below it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>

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
  // Where a slice's arrow starts: on the rim at the back, lower down the side wall towards
  // the front (at its foot straight in front), so it starts from what the eye sees.
  QPointF markAnchor(double clockDegrees) const;
};

// The side wall shows from three o'clock through six to nine o'clock.
inline constexpr double frontStart = 90.0;
inline constexpr double frontEnd = 270.0;

// The part of a slice whose side wall is in view, if any.
std::optional<SliceSpan> visibleWall(const SliceSpan& span);

// Angles as QPainterPath and QPainter take them: degrees counter-clockwise from three o'clock.
inline double painterAngle(double clockDegrees) { return 90.0 - clockDegrees; }

}  // namespace tallyrix::platform
