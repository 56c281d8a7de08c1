// SPDX-License-Identifier: MIT
#include "platform/qt/chart/chart_painter.h"

#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace tallyrix::platform {

namespace {

constexpr double fullCircle = 360.0;
constexpr double wholeCircleTolerance = 1e-9;

constexpr double thinRunOverlap = 0.3;  // degrees each run reaches under the next

QColor pieceColour(const DrawnPiece& piece, std::span<const stats::SliceColour> colours) {
  return sliceQColor(colours[piece.slice]);
}

QPainterPath wallPath(const PieGeometry& pie, const SliceSpan& wall) {
  QPainterPath path;
  path.moveTo(pie.rimPoint(wall.start));
  path.arcTo(pie.topRect(), painterAngle(wall.start), -wall.sweep);
  path.lineTo(pie.rimPoint(wall.end()) + QPointF(0, pie.depth));
  path.arcTo(pie.bottomRect(), painterAngle(wall.end()), wall.sweep);
  path.closeSubpath();
  return path;
}

QPainterPath topPath(const PieGeometry& pie, const SliceSpan& span) {
  QPainterPath path;
  if (span.sweep >= fullCircle - wholeCircleTolerance) {
    path.addEllipse(pie.topRect());
    return path;
  }
  path.moveTo(pie.centre);
  path.arcTo(pie.topRect(), painterAngle(span.start), -span.sweep);
  path.closeSubpath();
  return path;
}

void paintPie(QPainter& painter, const ChartLayout& layout, const ChartPaintInput& input) {
  const PieGeometry& pie = layout.pie;
  if (pie.radiusX < 1 || layout.pieces.empty()) return;
  QPen outline(outlineColour, 1.0);
  outline.setJoinStyle(Qt::MiterJoin);
  // A run of thin slices has no outline; it reaches a little under the piece after it, so
  // that no seam of the background shows between two runs.
  auto drawn = [&](std::size_t index) {
    SliceSpan span = layout.pieces[index].span;
    if (!layout.pieces[index].outlined && index + 1 < layout.pieces.size())
      span.sweep = std::min(span.sweep + thinRunOverlap, 360.0 - span.start);
    return span;
  };
  auto usePieceStyle = [&](const DrawnPiece& piece) {
    if (piece.outlined)
      painter.setPen(outline);
    else
      painter.setPen(Qt::NoPen);
    painter.setBrush(pieceColour(piece, input.colours));
  };
  // The side wall first: the top face's outline then lies over the wall's upper edge.
  for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
    const std::optional<SliceSpan> wall = visibleWall(drawn(i));
    if (!wall) continue;
    usePieceStyle(layout.pieces[i]);
    painter.drawPath(wallPath(pie, *wall));
  }
  for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
    usePieceStyle(layout.pieces[i]);
    painter.drawPath(topPath(pie, drawn(i)));
  }
}

void paintLines(QPainter& painter, const ChartLayout& layout, const QColor& background) {
  QPainterPath leaders;
  QPainterPath arrows;
  for (std::size_t i : layout.shownMarks) {
    const MarkPlacement& mark = layout.marks[i];
    arrows.moveTo(mark.arrowStart);
    arrows.lineTo(mark.arrowEnd);
    if (mark.arrowEnd == mark.leaderEnd) continue;
    leaders.moveTo(mark.arrowEnd);
    if (mark.leaderBend != mark.arrowEnd) leaders.lineTo(mark.leaderBend);
    leaders.lineTo(mark.leaderEnd);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(lineColourOn(background, leaderColour), 1.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawPath(leaders);
  // A white line alone is lost on the light background: a dark edge on both sides of it
  // keeps it in sight. Flat ends keep the arrow exactly as long as laid out.
  painter.setPen(QPen(arrowEdgeColour, 3.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawPath(arrows);
  painter.setPen(QPen(arrowColour, 1.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawPath(arrows);
}

void paintBoxes(QPainter& painter, const ChartLayout& layout, const ChartPaintInput& input) {
  painter.setFont(input.markFont);
  painter.setPen(markTextColour);
  // The frame shows the box's edge against the chart: on a dark one, a light frame.
  const QColor frame = lineColourOn(input.background, markFrameColour);
  for (std::size_t i : layout.shownMarks) {
    const QRectF& box = layout.marks[i].box;
    if (!input.exposed.intersects(box)) continue;
    // Filled, not stroked: a frame of whole pixels stays sharp at every ratio.
    painter.fillRect(box, frame);
    painter.fillRect(box.adjusted(1, 1, -1, -1), markBackground);
    painter.drawText(QPointF(box.left() + markPaddingX,
                             std::round(box.top() + markPaddingY + input.markTextAscent)),
                     input.markTexts[i]);
  }
}

double relativeLuminance(const QColor& colour) {
  auto channel = [](double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor lineColourOn(const QColor& background, const QColor& wanted) {
  if (contrastRatio(wanted, background) >= graphicsContrast) return wanted;
  const QColor light(224, 224, 224);
  const QColor dark(32, 32, 32);
  return contrastRatio(light, background) >= contrastRatio(dark, background) ? light : dark;
}

QColor sliceQColor(stats::SliceColour colour) {
  return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                static_cast<int>((colour >> 16) & 0xFFu));
}

void paintChart(QPainter& painter, const ChartLayout& layout, const ChartPaintInput& input) {
  painter.save();
  painter.fillRect(input.area, input.background);
  painter.setRenderHint(QPainter::Antialiasing, true);
  paintPie(painter, layout, input);
  paintLines(painter, layout, input.background);
  paintBoxes(painter, layout, input);
  painter.restore();
}

}  // namespace tallyrix::platform
