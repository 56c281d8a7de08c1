// The chart's plain geometry: slice angles, stacking marks in a column, and the layout of the
// pie and its marks, without a widget.
#include "platform/qt/chart/chart_layout.h"

#include <QRectF>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/qt/chart/column_stacking.h"
#include "platform/qt/chart/slice_angles.h"

using namespace tallyrix::platform;

namespace {

// Mark sizes like those of Arial 8 labels: one line high, widths varying with the label.
std::vector<QSizeF> markSizes(std::size_t count) {
  std::vector<QSizeF> sizes;
  // Widths run from 90 to 169 and are the same on every run: 90, 127, 164, 121 and so on.
  for (std::size_t i = 0; i < count; ++i) sizes.emplace_back(90 + (i * 37) % 80, 17);
  return sizes;
}

// Every seventh value, from the first on, is 120 and the others are 1 to 5, so wide slices stand
// among groups of thin ones: 120, 2, 3, 4, 5, 1, 2, 120.
std::vector<double> mixedValues(std::size_t count) {
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(i % 7 == 0 ? 120.0 : 1.0 + i % 5);
  return values;
}

// Goes from a chart size to a finished layout: chartAreas supplies the area for the marks, the
// area for the plot and the depth, and the caller supplies the values, mark sizes and obstacles.
// `sizes` needs one entry per value, in the same order.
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

}  // namespace

// Each private slot is a test that Qt Test runs by itself; a slot ending in _data fills the table
// of rows for the test of the same name, which then runs once per row and reads its columns with
// QFETCH.
class ChartLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void anglesFollowTheValuesInOrder_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<std::vector<double>>("starts");
    QTest::addColumn<std::vector<double>>("sweeps");
    // The values add up to 8, so one unit is 45 degrees: 3 sweeps 135 and starts at 45, where the
    // first slice ends.
    QTest::newRow("unsorted") << std::vector<double>{1, 3, 2, 2}
                              << std::vector<double>{0, 45, 180, 270}
                              << std::vector<double>{45, 135, 90, 90};
    QTest::newRow("one slice") << std::vector<double>{7} << std::vector<double>{0}
                               << std::vector<double>{360};
    // Only the two ones count, so each sweeps 180 degrees. The three values between them get no
    // sweep but still a start, the 180 reached so far, which keeps spans and values matched by
    // index.
    QTest::newRow("zero, negative and not-a-number values draw nothing")
        << std::vector<double>{1, 0, -4, std::numeric_limits<double>::quiet_NaN(), 1}
        << std::vector<double>{0, 180, 180, 180, 180} << std::vector<double>{180, 0, 0, 0, 180};
    // With a total of zero there is nothing to divide by; the spans must come out as zeros, not as
    // not-a-number.
    QTest::newRow("nothing positive")
        << std::vector<double>{0, 0} << std::vector<double>{0, 0} << std::vector<double>{0, 0};
  }
  void anglesFollowTheValuesInOrder() {
    QFETCH(std::vector<double>, values);
    QFETCH(std::vector<double>, starts);
    QFETCH(std::vector<double>, sweeps);
    const std::vector<SliceSpan> spans = sliceSpans(values);
    // Checked before the loop, which indexes the expected columns by the spans' positions.
    QCOMPARE(spans.size(), values.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      QCOMPARE(spans[i].start, starts[i]);
      QCOMPARE(spans[i].sweep, sweeps[i]);
    }
  }

  void manyUnevenSlicesCloseTheCircleExactly() {
    std::vector<double> values;
    // The values spread over 1 to 13 in a scattered but repeatable order. The largest product,
    // 19999 × 7919, is about 158 million and fits a 32-bit int.
    for (int i = 0; i < 20000; ++i) values.push_back(1 + (i * 7919) % 13);
    const std::vector<SliceSpan> spans = sliceSpans(values);
    // Each slice must start where the one before it ends, so that rounding over 20000 slices
    // leaves neither gaps nor overlaps.
    for (std::size_t i = 1; i < spans.size(); ++i) QCOMPARE(spans[i].start, spans[i - 1].end());
    QCOMPARE(spans.back().end(), 360.0);
  }

  void stackedBoxesStayApartInOrderInsideTheColumn_data() {
    QTest::addColumn<std::vector<double>>("wanted");
    QTest::addColumn<bool>("crowded");
    // The test's column runs from 10 to 200, with boxes 15 high and gaps of 2. Ten boxes need 10 ×
    // 15 + 9 × 2 = 168 of the 190 available, so they fit even when all want one height.
    QTest::newRow("all want one height") << std::vector<double>(10, 40.0) << false;
    QTest::newRow("pressed to the bottom") << std::vector<double>{190, 195, 199, 200} << false;
    QTest::newRow("pressed to the top") << std::vector<double>{-50, 0, 3} << false;
    // Forty boxes need 600 for their heights alone, so they have to overlap.
    QTest::newRow("more than fit") << std::vector<double>(40, 100.0) << true;
  }
  void stackedBoxesStayApartInOrderInsideTheColumn() {
    QFETCH(std::vector<double>, wanted);
    QFETCH(bool, crowded);
    const std::vector<double> heights(wanted.size(), 15.0);
    const ColumnStack stack = stackInColumn(wanted, heights, 10, 200, 2);
    QCOMPARE(stack.crowded, crowded);
    QCOMPARE(stack.tops.size(), wanted.size());
    // The column's bounds hold for crowded stacks too; only the gap between boxes is given up.
    QVERIFY(stack.tops.front() >= 10);
    QVERIFY(stack.tops.back() + 15 <= 200);
    for (std::size_t i = 1; i < stack.tops.size(); ++i) {
      QVERIFY(stack.tops[i] > stack.tops[i - 1]);  // in order even when crowded
      if (!crowded) QVERIFY(stack.tops[i] >= stack.tops[i - 1] + 15 + 2);
    }
  }

  void boxesWithRoomSitWhereTheyWant() {
    const std::vector<double> wanted{30, 100, 101, 180};
    const std::vector<double> heights{10, 10, 10, 10};
    const ColumnStack stack = stackInColumn(wanted, heights, 0, 300, 2);
    // The wanted heights are centres and the results are tops: a box 10 high that wants 30 has its
    // top at 25.
    QCOMPARE(stack.tops[0], 25.0);
    QCOMPARE(stack.tops[3], 175.0);
    // The two that want almost one height share the shift: centred on their wanted mean.
    QCOMPARE((stack.tops[1] + 5 + stack.tops[2] + 5) / 2, 100.5);
    // A height of 10 and a gap of 2 put the tops 12 apart, so the pair ends at 89.5 and 101.5.
    QCOMPARE(stack.tops[2] - stack.tops[1], 12.0);
  }

  void framesThePlotAreaAndTheWall() {
    const ChartAreas areas = chartAreas(QSizeF(590, 339));
    // One pixel is taken off at every edge.
    QCOMPARE(areas.inner, QRectF(1, 1, 588, 337));
    // 5% of 337 at the top, 2% of 588 at each side, none at the bottom.
    QCOMPARE(areas.plot, QRectF(13, 18, 564, 320));
    // The areas are whole pixels: 16.85 at the top becomes 17, 11.76 at each side becomes 12, and
    // the depth of 39.48 becomes 39.
    QCOMPARE(areas.depth, 39.0);  // 7% of 564
  }

  void marksAvoidEachOtherAndTheChildControls_data() {
    QTest::addColumn<int>("slices");
    QTest::addColumn<bool>("withControls");
    QTest::newRow("30 slices") << 30 << false;
    QTest::newRow("30 slices under the strip and beside the button") << 30 << true;
    QTest::newRow("a single slice") << 1 << true;
  }
  void marksAvoidEachOtherAndTheChildControls() {
    QFETCH(int, slices);
    QFETCH(bool, withControls);
    const QSizeF chartSize(592, 341);
    // The same rectangles that the main window gives its summary strip and About button, in a
    // chart of the same size; a change to that layout belongs here too.
    const std::vector<QRectF> controls =
        withControls ? std::vector<QRectF>{QRectF(1, 1, 590, 21), QRectF(512, 312, 79, 25)}
                     : std::vector<QRectF>{};
    const std::vector<double> values = mixedValues(static_cast<std::size_t>(slices));
    const ChartLayout layout = layOut(chartSize, values, markSizes(values.size()), controls);
    QCOMPARE(layout.marks.size(), values.size());
    // A single slice must show its mark; of 30, up to five may be left out for lack of room.
    QVERIFY(layout.shownMarks.size() >= std::min<std::size_t>(values.size(), 25));
    const QRectF inner = chartAreas(chartSize).inner;
    for (std::size_t i = 0; i < layout.marks.size(); ++i) {
      if (!layout.marks[i].shown) continue;
      const QRectF& box = layout.marks[i].box;
      QVERIFY2(inner.contains(box), qPrintable(QString("mark %1 leaves the chart").arg(i)));
      for (const QRectF& control : controls) QVERIFY(!box.intersects(control));
      // Starting after `i` compares each pair once, as intersection does not depend on the order.
      for (std::size_t j = i + 1; j < layout.marks.size(); ++j)
        QVERIFY2(!box.intersects(layout.marks[j].box),
                 qPrintable(QString("marks %1 and %2 overlap").arg(i).arg(j)));
      // Staying clear of the other marks is not enough: a box must not cover the pie either.
      QVERIFY(!layout.pie.meets(box));
    }
  }

  void arrowsAreEightPixelsLongAndPointAwayFromThePie() {
    const std::vector<double> values = mixedValues(40);
    const ChartLayout layout = layOut(QSizeF(590, 339), values, markSizes(values.size()));
    const QPointF centre = layout.pie.centre;
    for (const MarkPlacement& mark : layout.marks) {
      const QPointF arrow = mark.arrowEnd - mark.arrowStart;
      // Both ends are computed as floating-point numbers, so the length is compared with a
      // tolerance.
      QVERIFY(std::abs(std::hypot(arrow.x(), arrow.y()) - 8.0) < 1e-9);
      const QPointF fromCentre = mark.arrowStart - centre;
      // A positive dot product means that the arrow lies within 90 degrees of the direction from
      // the pie's centre to its start; it need not be exactly radial.
      QVERIFY(arrow.x() * fromCentre.x() + arrow.y() * fromCentre.y() > 0);
    }
  }

  void thePieShrinksToMakeRoomForMoreMarks() {
    const std::vector<double> few = mixedValues(6);
    const std::vector<double> many = mixedValues(60);
    const ChartLayout roomy = layOut(QSizeF(590, 339), few, markSizes(few.size()));
    const ChartLayout crowded = layOut(QSizeF(590, 339), many, markSizes(many.size()));
    QVERIFY(crowded.pie.radiusX < roomy.pie.radiusX);
    // The pie gives way only so far: however many marks want room, it must stay large enough to
    // see.
    QVERIFY(crowded.pie.radiusX >= 56);
  }

  void aChartTooSmallForThePieStillLaysOutEveryMark() {
    const std::vector<double> values = mixedValues(12);
    // The narrowest mark is 90 wide, so none fits in either chart, and the empty one has no room
    // for a pie at all.
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(24, 16)}) {
      const ChartLayout layout = layOut(size, values, markSizes(values.size()));
      QCOMPARE(layout.marks.size(), values.size());
      QVERIFY(layout.pie.radiusX >= 0);
      for (const MarkPlacement& mark : layout.marks)
        QVERIFY(std::isfinite(mark.arrowEnd.x()) && std::isfinite(mark.arrowEnd.y()));
    }
  }

  void thinSlicesAreDrawnInRunsWithoutOutlinesButAllKeepTheirMarks() {
    // The total is 22000, so each slice of 1 sweeps about 0.016 degrees, far too thin to draw on
    // its own, while the two of 10000 take about 164 degrees each. The thin ones have the indices
    // 1 to 2000, between the wide slices 0 and 2001.
    std::vector<double> values{10000};
    for (int i = 0; i < 2000; ++i) values.push_back(1);
    values.push_back(10000);
    const ChartLayout layout = layOut(QSizeF(590, 339), values, markSizes(values.size()));
    QCOMPARE(layout.marks.size(), values.size());
    QCOMPARE(layout.pieces.front().slice, std::size_t{0});
    QVERIFY(layout.pieces.front().outlined);
    QCOMPARE(layout.pieces.back().slice, std::size_t{2001});
    QVERIFY(layout.pieces.back().outlined);
    // Between them, runs of thin slices, each in the colour of one of its slices, with no
    // outline, together covering the thin slices exactly.
    QVERIFY(layout.pieces.size() > 3);
    // More than one run, yet far fewer pieces than the 2000 thin slices.
    QVERIFY(layout.pieces.size() < 1000);
    // Leaves out the first and last pieces, the wide slices checked above.
    for (std::size_t i = 1; i + 1 < layout.pieces.size(); ++i) {
      const DrawnPiece& piece = layout.pieces[i];
      QVERIFY(!piece.outlined);
      QCOMPARE(piece.span.start, layout.pieces[i - 1].span.end());
      // The slice that lends a run its colour must have its middle inside that run.
      QVERIFY(piece.span.start <= layout.spans[piece.slice].middle());
      QVERIFY(layout.spans[piece.slice].middle() <= piece.span.end());
    }
    // The loop stops before the last piece, so the join between the final run and the closing wide
    // slice is checked here.
    QCOMPARE(layout.pieces.back().span.start, layout.pieces[layout.pieces.size() - 2].span.end());
  }
};

// Runs the tests without an application object, which geometry alone does not need. The .moc file
// is included because a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_APPLESS_MAIN(ChartLayoutTest)
#include "chart_layout_test.moc"
