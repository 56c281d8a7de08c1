// SPDX-License-Identifier: MIT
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
  // In front the pie's edge is the foot of its side wall, which the slice's wall reaches.
  const bool inFront = -std::cos(radians(clockDegrees)) > 1e-9;
  return rimPoint(clockDegrees) + QPointF(0, inFront ? depth : 0);
}

double PieGeometry::rimSpeed(double clockDegrees) const {
  const double angle = radians(clockDegrees);
  return std::hypot(radiusX * std::cos(angle), radiusY * std::sin(angle));
}

namespace {

// In a frame where the faces are circles of radiusX: y is stretched about the centre.
double stretch(const PieGeometry& pie) { return pie.radiusY > 0 ? pie.radiusX / pie.radiusY : 1; }

bool rectMeetsFace(const PieGeometry& pie, const QRectF& rect, double faceY) {
  const double k = stretch(pie);
  const double nearestX = std::clamp(pie.centre.x(), rect.left(), rect.right());
  const double nearestY = std::clamp(faceY, rect.top(), rect.bottom());
  const double dx = nearestX - pie.centre.x();
  const double dy = (nearestY - faceY) * k;
  return dx * dx + dy * dy < pie.radiusX * pie.radiusX;
}

bool segmentMeetsFace(const PieGeometry& pie, const Segment& segment, double faceY) {
  const double k = stretch(pie);
  const QPointF a(segment.from.x() - pie.centre.x(), (segment.from.y() - faceY) * k);
  const QPointF b(segment.to.x() - pie.centre.x(), (segment.to.y() - faceY) * k);
  const QPointF d = b - a;
  const double lengthSquared = QPointF::dotProduct(d, d);
  const double t =
      lengthSquared > 0 ? std::clamp(-QPointF::dotProduct(a, d) / lengthSquared, 0.0, 1.0) : 0.0;
  const QPointF nearest = a + t * d;
  return QPointF::dotProduct(nearest, nearest) < pie.radiusX * pie.radiusX;
}

}  // namespace

bool PieGeometry::meets(const QRectF& rect) const {
  if (radiusX <= 0) return false;
  const QRectF side(centre.x() - radiusX, centre.y(), 2 * radiusX, depth);
  return rectMeetsFace(*this, rect, centre.y()) || rectMeetsFace(*this, rect, centre.y() + depth) ||
         (depth > 0 && rect.intersects(side));
}

bool PieGeometry::meets(const Segment& segment) const {
  if (radiusX <= 0) return false;
  const QRectF side(centre.x() - radiusX, centre.y(), 2 * radiusX, depth);
  return segmentMeetsFace(*this, segment, centre.y()) ||
         segmentMeetsFace(*this, segment, centre.y() + depth) ||
         (depth > 0 && segmentMeetsRect(segment, side));
}

std::optional<double> PieGeometry::clockAngleAt(QPointF point) const {
  if (radiusX <= 0 || radiusY <= 0) return std::nullopt;
  const double dx = (point.x() - centre.x()) / radiusX;
  const double dy = (point.y() - centre.y()) / radiusY;
  auto clock = [](double x, double y) {
    const double degrees = std::atan2(x, -y) * 180.0 / std::numbers::pi;
    return degrees < 0 ? degrees + 360.0 : degrees;
  };
  if (dx * dx + dy * dy <= 1) return clock(dx, dy);
  // Below the front half of the top face's rim and above the bottom face's: the side wall.
  if (std::abs(dx) > 1 || dy <= 0) return std::nullopt;
  const double rimY = std::sqrt(1 - dx * dx);
  if (dy > rimY && dy <= rimY + depth / radiusY) return clock(dx, rimY);
  return std::nullopt;
}

std::optional<SliceSpan> visibleWall(const SliceSpan& span) {
  const double start = std::max(span.start, frontStart);
  const double end = std::min(span.end(), frontEnd);
  if (end <= start) return std::nullopt;
  return SliceSpan{start, end - start};
}

}  // namespace tallyrix::platform
