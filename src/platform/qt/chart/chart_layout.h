// Where everything of the chart goes for one size: the pie, the slices around it and a mark
// per slice, laid out in columns beside the pie so that no two marks cover each other.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <span>
#include <vector>

#include "platform/qt/chart/pie_geometry.h"
#include "platform/qt/chart/slice_angles.h"

namespace tallyrix::platform {

// The chart's frame: a 1-pixel border, and inside it margins of 5% at the top, none at the
// bottom and 2% at each side; the pie keeps to the plot area, the marks to the inner area.
struct ChartAreas {
  QRectF inner;  // inside the border
  QRectF plot;
  double depth = 0;  // 7% of the plot area's width, in whole pixels
};
ChartAreas chartAreas(QSizeF chartSize);

inline constexpr double markArrowLength = 8.0;
// Room between the edge of a mark and its text, its 1-pixel frame included.
inline constexpr double markPaddingX = 4;
inline constexpr double markPaddingY = 1.5;

struct MarkPlacement {
  QRectF box;
  QPointF arrowStart;  // on the slice, just outside its outline
  QPointF arrowEnd;
  QPointF leaderEnd;  // where the line from the arrow's end meets the box
};

// What the painter draws of the top face: a slice, or a run of neighbouring slices too thin
// to show their own colour at this size (their outlines cover them), drawn as one piece.
struct DrawnPiece {
  SliceSpan span;
  int slice = -1;  // -1 for a run of thin slices
};

struct DrawnBox {
  std::size_t mark = 0;
  bool textShows = true;  // false for a box lying under others
};

struct ChartLayoutInput {
  QRectF markArea;
  QRectF plotArea;
  double depth = 0;
  std::span<const double> values;
  std::span<const QSizeF> markSizes;  // one per value, in whole pixels
  std::span<const QRectF> obstacles;  // parts of the chart covered by its child controls
  double devicePixelRatio = 1;
};

struct ChartLayout {
  PieGeometry pie;
  std::vector<SliceSpan> spans;
  std::vector<MarkPlacement> marks;  // one per slice, in slice order
  std::vector<DrawnPiece> pieces;
  // The marks' boxes in the order to draw them. Where a column is crowded, a box that
  // another covers wholly is left out.
  std::vector<DrawnBox> boxesToDraw;
  // The marks whose arrow and leader line show anything another mark's do not.
  std::vector<std::size_t> linesToDraw;
  bool marksCrowded = false;  // in some column marks overlap
};

ChartLayout layOutChart(const ChartLayoutInput& input);

}  // namespace tallyrix::platform
