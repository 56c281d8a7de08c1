// SPDX-License-Identifier: MIT
// The chart's plain geometry: slice angles, stacking marks in a column, and the layout of the
// pie and its marks, without a widget.
#include "platform/qt/chart/chart_layout.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/qt/chart/column_stacking.h"
#include "platform/qt/chart/slice_angles.h"
#include "tests/support/qt_printers.h"

namespace tallyrix::platform {
namespace {

// Mark sizes like those of Arial 8 labels: one line high, widths varying with the label.
std::vector<QSizeF> markSizes(std::size_t count) {
  std::vector<QSizeF> sizes;
  // Widths run from 90 to 169: 90, 127, 164, 121 and so on, repeating only after 80 marks.
  for (std::size_t i = 0; i < count; ++i) sizes.emplace_back(90 + (i * 37) % 80, 17);
  return sizes;
}

// Gives a few wide slices among many thin ones: 120, 2, 3, 4, 5, 1, 2, then 120 again at index 7.
std::vector<double> mixedValues(std::size_t count) {
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(i % 7 == 0 ? 120.0 : 1.0 + i % 5);
  return values;
}

// Takes the areas from chartAreas, so a test names only the size of the chart. The sizes need one
// entry for each value, which callers get with markSizes(values.size()).
ChartLayout layOut(QSizeF chartSize, const std::vector<double>& values,
                   const std::vector<QSizeF>& sizes, const std::vector<QRectF>& obstacles = {}) {
  const ChartAreas areas = chartAreas(chartSize);
  ChartLayoutInput input;
  input.markArea = areas.inner;
  input.plotArea = areas.plot;
  input.depth = areas.depth;
  input.values = values;
  input.markSizes = sizes;
  input.obstacles = obstacles;
  return layOutChart(input);
}

TEST(ChartLayout, AnglesFollowTheValuesInOrder) {
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<double> starts;
    std::vector<double> sweeps;
  };
  // In the first case the values add up to 8, so one unit is 45 degrees and 3 sweeps 135. In the
  // third only the two ones count, 180 degrees each, and the values between them get an empty span
  // where the circle has got to. With nothing positive the sum is zero, and the spans must come
  // out as zeros, not as the result of a division by it.
  const std::vector<Case> cases = {
      {"unsorted", {1, 3, 2, 2}, {0, 45, 180, 270}, {45, 135, 90, 90}},
      {"one slice", {7}, {0}, {360}},
      {"zero, negative and not-a-number values draw nothing",
       {1, 0, -4, std::numeric_limits<double>::quiet_NaN(), 1},
       {0, 180, 180, 180, 180},
       {180, 0, 0, 0, 180}},
      {"nothing positive", {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SliceSpan> spans = sliceSpans(c.values);
    // Values that draw nothing still have a span, so an index means the same slice in both lists.
    ASSERT_EQ(spans.size(), c.values.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_DOUBLE_EQ(spans[i].start, c.starts[i]);
      EXPECT_DOUBLE_EQ(spans[i].sweep, c.sweeps[i]);
    }
  }
}

TEST(ChartLayout, ManyUnevenSlicesCloseTheCircleExactly) {
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) values.push_back(1 + (i * 7919) % 13);
  const std::vector<SliceSpan> spans = sliceSpans(values);
  // Compared with ASSERT_EQ, not within a tolerance: neighbours must share the very same edge, and
  // the rounding of 20000 sweeps must not leave the last one short of 360.
  for (std::size_t i = 1; i < spans.size(); ++i) ASSERT_EQ(spans[i].start, spans[i - 1].end());
  EXPECT_EQ(spans.back().end(), 360.0);
}

TEST(ChartLayout, StackedBoxesStayApartInOrderInsideTheColumn) {
  struct Case {
    const char* name;
    std::vector<double> wanted;
    bool crowded;
  };
  // The column from 10 to 200 has room for 190. Ten boxes 15 high with nine gaps of 2 take 168 and
  // fit; forty take 600 before any gap and cannot.
  const std::vector<Case> cases = {
      {"all want one height", std::vector<double>(10, 40.0), false},
      {"pressed to the bottom", {190, 195, 199, 200}, false},
      {"pressed to the top", {-50, 0, 3}, false},
      {"more than fit", std::vector<double>(40, 100.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> heights(c.wanted.size(), 15.0);
    const ColumnStack stack = stackInColumn(c.wanted, heights, 10, 200, 2);
    EXPECT_EQ(stack.crowded, c.crowded);
    ASSERT_EQ(stack.tops.size(), c.wanted.size());
    EXPECT_GE(stack.tops.front(), 10);
    EXPECT_LE(stack.tops.back() + 15, 200);
    for (std::size_t i = 1; i < stack.tops.size(); ++i) {
      EXPECT_GT(stack.tops[i], stack.tops[i - 1]);  // in order even when crowded
      // Forty tops between 10 and 185 are on average less than 4.5 apart, so crowded boxes 15 high
      // must overlap and the gap is not asked of them.
      if (!c.crowded) {
        EXPECT_GE(stack.tops[i], stack.tops[i - 1] + 15 + 2);
      }
    }
  }
}

TEST(ChartLayout, BoxesWithRoomSitWhereTheyWant) {
  const std::vector<double> wanted{30, 100, 101, 180};
  const std::vector<double> heights{10, 10, 10, 10};
  const ColumnStack stack = stackInColumn(wanted, heights, 0, 300, 2);
  // A wanted height is that of the middle of the box: 30 less half of 10 puts the top at 25, and
  // 180 puts it at 175.
  EXPECT_DOUBLE_EQ(stack.tops[0], 25.0);
  EXPECT_DOUBLE_EQ(stack.tops[3], 175.0);
  // The two that want almost one height share the shift: centred on their wanted mean.
  EXPECT_DOUBLE_EQ((stack.tops[1] + 5 + stack.tops[2] + 5) / 2, 100.5);
  // The height of 10 and the gap of 2. With the mean kept at 100.5, the tops are 89.5 and 101.5.
  EXPECT_DOUBLE_EQ(stack.tops[2] - stack.tops[1], 12.0);
}

TEST(ChartLayout, FramesThePlotAreaAndTheWall) {
  const ChartAreas areas = chartAreas(QSizeF(590, 339));
  EXPECT_EQ(areas.inner, QRectF(1, 1, 588, 337));
  // 5% of 337 at the top, 2% of 588 at each side, none at the bottom.
  EXPECT_EQ(areas.plot, QRectF(13, 18, 564, 320));
  // The areas come out in whole pixels: 16.85 at the top gives 17, 11.76 at a side gives 12, and
  // 39.48 here gives 39.
  EXPECT_DOUBLE_EQ(areas.depth, 39.0);  // 7% of 564
}

TEST(ChartLayout, MarksAvoidEachOtherAndTheChildControls) {
  struct Case {
    const char* name;
    std::size_t slices;
    bool withControls;
  };
  const std::vector<Case> cases = {
      {"30 slices", 30, false},
      {"30 slices under the strip and beside the button", 30, true},
      {"a single slice", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF chartSize(592, 341);
    const std::vector<QRectF> controls =
        c.withControls ? std::vector<QRectF>{QRectF(1, 1, 590, 21), QRectF(512, 312, 79, 25)}
                       : std::vector<QRectF>{};
    const std::vector<double> values = mixedValues(c.slices);
    const ChartLayout layout = layOut(chartSize, values, markSizes(values.size()), controls);
    ASSERT_EQ(layout.marks.size(), values.size());
    // Marks may be left out when room is short: 30 slices must show at least 25, while a single
    // slice must show its one.
    EXPECT_GE(layout.shownMarks.size(), std::min<std::size_t>(values.size(), 25));
    const QRectF inner = chartAreas(chartSize).inner;
    for (std::size_t i = 0; i < layout.marks.size(); ++i) {
      if (!layout.marks[i].shown) continue;
      const QRectF& box = layout.marks[i].box;
      EXPECT_TRUE(inner.contains(box)) << "mark " << i << " leaves the chart";
      for (const QRectF& control : controls) EXPECT_FALSE(box.intersects(control));
      // The second mark is not asked whether it is shown, so the box of one left out must not lie
      // over a shown one either. An empty box passes, since QRectF::intersects is false for it.
      for (std::size_t j = i + 1; j < layout.marks.size(); ++j)
        EXPECT_FALSE(box.intersects(layout.marks[j].box))
            << "marks " << i << " and " << j << " overlap";
      EXPECT_FALSE(layout.pie.meets(box));
    }
  }
}

TEST(ChartLayout, ArrowsAreEightPixelsLongAndPointAwayFromThePie) {
  const std::vector<double> values = mixedValues(40);
  const ChartLayout layout = layOut(QSizeF(590, 339), values, markSizes(values.size()));
  const QPointF centre = layout.pie.centre;
  // Goes over the marks that are not shown too, so their arrows must be laid out as well.
  for (const MarkPlacement& mark : layout.marks) {
    const QPointF arrow = mark.arrowEnd - mark.arrowStart;
    EXPECT_LT(std::abs(std::hypot(arrow.x(), arrow.y()) - 8.0), 1e-9);
    const QPointF fromCentre = mark.arrowStart - centre;
    // A positive dot product means that the arrow is less than 90 degrees off the line from the
    // centre to its start.
    EXPECT_GT(arrow.x() * fromCentre.x() + arrow.y() * fromCentre.y(), 0);
  }
}

TEST(ChartLayout, ThePieShrinksToMakeRoomForMoreMarks) {
  const std::vector<double> few(6, 1.0);
  const std::vector<double> many = mixedValues(60);
  const ChartLayout roomy = layOut(QSizeF(590, 339), few, markSizes(few.size()));
  const ChartLayout crowded = layOut(QSizeF(590, 339), many, markSizes(many.size()));
  EXPECT_LT(crowded.pie.radiusX, roomy.pie.radiusX);
  // Shrinking has a limit: however many marks ask for room at this size, the pie must not give way
  // below this radius.
  EXPECT_GE(crowded.pie.radiusX, 56);
}

TEST(ChartLayout, AChartTooSmallForThePieStillLaysOutEveryMark) {
  const std::vector<double> values = mixedValues(12);
  // The frame alone takes a pixel from each side, so these sizes leave little or nothing for the
  // pie. The radius must still not be negative, nor an arrow end infinite or not a number.
  for (const QSizeF size : {QSizeF(0, 0), QSizeF(24, 16)}) {
    const ChartLayout layout = layOut(size, values, markSizes(values.size()));
    EXPECT_EQ(layout.marks.size(), values.size());
    EXPECT_GE(layout.pie.radiusX, 0);
    for (const MarkPlacement& mark : layout.marks)
      EXPECT_TRUE(std::isfinite(mark.arrowEnd.x()) && std::isfinite(mark.arrowEnd.y()));
  }
}

TEST(ChartLayout, ThinSlicesAreDrawnInRunsWithoutOutlinesButAllKeepTheirMarks) {
  // The values add up to 22000, so each thin slice sweeps about 0.016 degrees and all 2000
  // together about 33, between two slices of about 164 degrees.
  std::vector<double> values{10000};
  for (int i = 0; i < 2000; ++i) values.push_back(1);
  values.push_back(10000);
  const ChartLayout layout = layOut(QSizeF(590, 339), values, markSizes(values.size()));
  EXPECT_EQ(layout.marks.size(), values.size());
  EXPECT_EQ(layout.pieces.front().slice, 0u);
  EXPECT_TRUE(layout.pieces.front().outlined);
  EXPECT_EQ(layout.pieces.back().slice, 2001u);
  EXPECT_TRUE(layout.pieces.back().outlined);
  // Between them, runs of thin slices, each in the colour of one of its slices, with no
  // outline, together covering the thin slices exactly.
  EXPECT_GT(layout.pieces.size(), 3u);
  // Fewer than one piece for two thin slices shows that they are joined, while more than three
  // pieces in all means at least two runs, not one block of a single colour.
  EXPECT_LT(layout.pieces.size(), 1000u);
  for (std::size_t i = 1; i + 1 < layout.pieces.size(); ++i) {
    const DrawnPiece& piece = layout.pieces[i];
    EXPECT_FALSE(piece.outlined);
    EXPECT_DOUBLE_EQ(piece.span.start, layout.pieces[i - 1].span.end());
    EXPECT_LE(piece.span.start, layout.spans[piece.slice].middle());
    EXPECT_LE(layout.spans[piece.slice].middle(), piece.span.end());
  }
  // The loop stops before the last piece, so the join between the last run and the wide slice is
  // checked here.
  EXPECT_DOUBLE_EQ(layout.pieces.back().span.start,
                   layout.pieces[layout.pieces.size() - 2].span.end());
}

}  // namespace
}  // namespace tallyrix::platform
