// SPDX-License-Identifier: MIT
// Where everything of the chart goes for one size: the pie, the slices around it and the
// marks beside, above and below it, none over another, over the pie or over a line.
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
  bool shown = false;     // the rest is laid out only for a mark that is shown
  QRectF box;             // narrower than the mark's text where its label is shortened
  double arrowAngle = 0;  // the clock angle on the slice where its arrow starts
  QPointF arrowStart;     // on the slice, just outside its outline
  QPointF arrowEnd;
  // Where the leader from the arrow's end turns towards the box, having carried the arrow
  // on; the arrow's end where it runs straight to the box.
  QPointF leaderBend;
  QPointF leaderEnd;  // where the leader meets the box
};

// What the painter draws of the top face and the side: a slice with its outline, or a run
// of neighbouring slices too thin for an outline, drawn without one in the colour of one
// of them so that the slices' colours still show.
struct DrawnPiece {
  SliceSpan span;
  std::size_t slice = 0;  // whose colour
  bool outlined = true;
};

struct ChartLayoutInput {
  QRectF markArea;
  QRectF plotArea;
  double depth = 0;
  std::span<const double> values;
  std::span<const QSizeF> markSizes;  // one per value, in whole pixels, the whole label shown
  // How narrow each mark may become with its label shortened; none given: not at all.
  std::span<const double> markMinWidths;
  std::span<const QRectF> obstacles;  // parts of the chart covered by its child controls
  double devicePixelRatio = 1;
};

struct ChartLayout {
  PieGeometry pie;
  std::vector<SliceSpan> spans;
  std::vector<MarkPlacement> marks;  // one per slice, in slice order
  std::vector<std::size_t> shownMarks;
  std::vector<DrawnPiece> pieces;
};

ChartLayout layOutChart(const ChartLayoutInput& input);

}  // namespace tallyrix::platform
