#include "platform/qt/chart/pie_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallyrix::platform {

namespace {}  // namespace

QRectF PieGeometry::topRect() const {
  return {centre.x() - radiusX, centre.y() - radiusY, 2 * radiusX, 2 * radiusY};
}

QRectF PieGeometry::bottomRect() const { return topRect().translated(0, depth); }

QPointF PieGeometry::rimPoint(double clockDegrees) const {
  const double angle = radians(clockDegrees);
  return {centre.x() + radiusX * std::sin(angle), centre.y() - radiusY * std::cos(angle)};
}

QPointF PieGeometry::outward(double clockDegrees) const {
  const double angle = radians(clockDegrees);
  const double dx = radiusX * std::sin(angle);
  const double dy = -radiusY * std::cos(angle);
  const double length = std::hypot(dx, dy);
  if (length == 0) return {std::sin(angle), -std::cos(angle)};
  return {dx / length, dy / length};
}

QPointF PieGeometry::markAnchor(double clockDegrees) const {
  const double towardsViewer = std::max(0.0, -std::cos(radians(clockDegrees)));
  return rimPoint(clockDegrees) + QPointF(0, depth * towardsViewer);
}

std::optional<SliceSpan> visibleWall(const SliceSpan& span) {
  const double start = std::max(span.start, frontStart);
  const double end = std::min(span.end(), frontEnd);
  if (end <= start) return std::nullopt;
  return SliceSpan{start, end - start};
}

}  // namespace tallyrix::platform
