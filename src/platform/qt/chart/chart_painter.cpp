#include "platform/qt/chart/chart_painter.h"

#include <QPainterPath>
#include <QPen>
#include <cmath>

namespace tallyrix::platform {

namespace {

constexpr double fullCircle = 360.0;
constexpr double wholeCircleTolerance = 1e-9;

QColor pieceColour(const DrawnPiece& piece, std::span<const stats::SliceColour> colours) {
  // A run of thin slices is all outline at this size.
  return piece.slice < 0 ? outlineColour
                         : sliceQColor(colours[static_cast<std::size_t>(piece.slice)]);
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
  painter.setPen(outline);
  // The side wall first: the top face's outline then lies over the wall's upper edge.
  for (const DrawnPiece& piece : layout.pieces) {
    const std::optional<SliceSpan> wall = visibleWall(piece.span);
    if (!wall) continue;
    painter.setBrush(pieceColour(piece, input.colours));
    painter.drawPath(wallPath(pie, *wall));
  }
  for (const DrawnPiece& piece : layout.pieces) {
    painter.setBrush(pieceColour(piece, input.colours));
    painter.drawPath(topPath(pie, piece.span));
  }
}

void paintLeaders(QPainter& painter, const ChartLayout& layout) {
  QPainterPath leaders;
  for (std::size_t i : layout.linesToDraw) {
    const MarkPlacement& mark = layout.marks[i];
    if (mark.arrowEnd == mark.leaderEnd) continue;
    leaders.moveTo(mark.arrowEnd);
    leaders.lineTo(mark.leaderEnd);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(leaderColour, 1.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawPath(leaders);
}

void paintArrows(QPainter& painter, const ChartLayout& layout) {
  QPainterPath arrows;
  for (std::size_t i : layout.linesToDraw) {
    const MarkPlacement& mark = layout.marks[i];
    arrows.moveTo(mark.arrowStart);
    arrows.lineTo(mark.arrowEnd);
  }
  painter.setBrush(Qt::NoBrush);
  // Flat ends keep the arrow exactly as long as laid out.
  painter.setPen(QPen(arrowColour, 1.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawPath(arrows);
}

void paintBoxes(QPainter& painter, const ChartLayout& layout, const ChartPaintInput& input) {
  painter.setFont(input.markFont);
  painter.setPen(markTextColour);
  for (const DrawnBox& drawn : layout.boxesToDraw) {
    const QRectF& box = layout.marks[drawn.mark].box;
    if (!input.exposed.intersects(box)) continue;
    // Filled, not stroked: a frame of whole pixels stays sharp at every ratio.
    painter.fillRect(box, markFrameColour);
    painter.fillRect(box.adjusted(1, 1, -1, -1), markBackground);
    if (!drawn.textShows) continue;
    painter.drawText(QPointF(box.left() + markPaddingX,
                             std::round(box.top() + markPaddingY + input.markTextAscent)),
                     input.markTexts[drawn.mark]);
  }
}

}  // namespace

QColor sliceQColor(stats::SliceColour colour) {
  return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                static_cast<int>((colour >> 16) & 0xFFu));
}

void paintChart(QPainter& painter, const ChartLayout& layout, const ChartPaintInput& input) {
  painter.save();
  painter.fillRect(input.area, input.background);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Leader lines go behind the pie where they pass it; arrows and boxes lie over it.
  paintLeaders(painter, layout);
  paintPie(painter, layout, input);
  paintArrows(painter, layout);
  paintBoxes(painter, layout, input);
  painter.restore();
}

}  // namespace tallyrix::platform
