// SPDX-License-Identifier: MIT
// Places the marks around a pie already placed, in the order given (the largest slices
// first): each in a column beside the pie or a line above or below it, the nearest to its
// slice first, as near its slice as the marks before it, the pie, the chart's edges and its
// child controls allow. A mark that finds no such place is not shown.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <span>
#include <vector>

#include "platform/qt/chart/chart_layout.h"
#include "platform/qt/chart/pie_geometry.h"
#include "platform/qt/chart/slice_angles.h"

namespace tallyrix::platform {

struct MarkPlacementInput {
  PieGeometry pie;
  std::span<const SliceSpan> spans;
  std::span<const double> values;  // of the slices, which the order gives largest first
  std::span<const QSizeF> markSizes;
  double markHeight = 1;                  // of the tallest mark
  std::span<const double> markMinWidths;  // empty: every mark keeps its whole width
  QRectF area;                            // the marks keep inside it
  double slotsTop = 0;                    // where the first mark beside the pie may start
  std::span<const QRectF> obstacles;
  double longestLeader = 0;  // from an arrow's end to its box
  // Between the arrows' ends and the columns beside the pie. Where marks are crowded, more
  // room lets the leaders of marks pushed far from their arrows fan out without crossing.
  double leaderRoom = 6;
  double markGap = 2;  // between two boxes
  // How far from the columns' edges most marks reach; none given: the whole area.
  double columnReach = 0;
  // Each leader carries its arrow on, where the marks are crowded: those of neighbouring
  // slices then keep apart. Otherwise a mark keeps level with its arrow's end.
  bool leadersAlongArrows = false;
  // Each leader carries its arrow on until level with its box, then turns to it: where
  // slices too thin to part their arrows crowd together.
  bool leadersTurn = false;
  // The marks of slices from this clock angle on to six o'clock go to the right of the pie
  // first, the others to its left: where the slices at the back left are many, those next
  // to twelve o'clock take the room on the right, their leaders passing over the pie.
  double rightColumnFrom = 360;
  // Marks of slices near twelve and six o'clock go above and below the pie first; else
  // every mark goes beside it first, leaving the room above and below for the leaders of
  // slices crowded together there.
  bool rowsNearTwelveAndSix = true;
  // Marks above and below the pie are placed as narrow as their labels allow, so that a
  // row holds as many as it can, and widen again into the room left: where marks are crowded.
  bool rowsKeepToThePie = false;
};

// Lays out a slice's arrow at a clock angle on it: from the pie's edge, pointing away from
// its centre.
void layOutArrow(const PieGeometry& pie, double clockDegrees, MarkPlacement& mark);

// Lays out the arrows of the slices tried, each apart from those of the marks placed before
// it, and places the marks of the slices in order, one after another. After a mark that finds no
// place only marks of slices as large as its own are tried, and after missesAllowed marks in a row
// that found none, none. Returns how many were placed.
std::size_t placeMarks(const MarkPlacementInput& input, std::span<const std::size_t> order,
                       std::size_t missesAllowed, std::vector<MarkPlacement>& marks);

// How many marks placeMarks would place, for comparing layouts: the marks are not kept, and
// scratch, one mark per slice, is not cleared for each count, which with thousands of slices
// would cost more than the count.
std::size_t countPlacedMarks(const MarkPlacementInput& input, std::span<const std::size_t> order,
                             std::size_t missesAllowed, std::vector<MarkPlacement>& scratch);

}  // namespace tallyrix::platform
