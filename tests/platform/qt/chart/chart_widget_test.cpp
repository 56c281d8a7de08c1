// SPDX-License-Identifier: MIT
// The chart widget rendered into images on the offscreen platform, at device pixel ratios 1
// and 2: slice colours on the top and on the side wall, their order, the marks and arrows,
// and what the chart tells screen readers.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/qt/chart/chart.h"
#include "platform/qt/chart/chart_painter.h"
#include "platform/qt/chart/slice_angles.h"
#include "tests/platform/qt/chart/chart_images.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_ports.h"
#include "tests/support/wait_until.h"

namespace tallyrix::platform {
namespace {

using stats::SliceColour;
using testing::colourAt;
using testing::Slice;
using testing::waitUntil;

QImage render(TChart& chart, double ratio) { return testing::renderChart(chart, ratio); }

// A point of the top face, worked out here from the pie's ellipse: the first slice starts at
// twelve o'clock and the slices follow clockwise.
QPointF onTop(const PieGeometry& pie, double clockDegrees, double fraction) {
  // At 0 degrees the sine is 0 and the cosine 1, which gives the topmost point; at 90 degrees the
  // point lies radiusX to the right of the centre. Image y grows downwards, hence the minus. A
  // fraction of 1 is the outline itself.
  return {pie.centre.x() + fraction * pie.radiusX * std::sin(radians(clockDegrees)),
          pie.centre.y() - fraction * pie.radiusY * std::cos(radians(clockDegrees))};
}

QPointF onWall(const PieGeometry& pie, double clockDegrees) {
  // The wall hangs straight down from the top's outline, so half the depth below an outline point
  // is the middle of the wall. This holds for the front only, from 90 to 270 degrees; elsewhere
  // the same shift goes inward over the top face.
  return onTop(pie, clockDegrees, 1.0) + QPointF(0, pie.depth / 2);
}

// The slices go in one by one in the vector's order, which is also their clockwise order on the
// pie, so a test may pair slice i with expected value i.
void fill(TChart& chart, const std::vector<Slice>& slices) {
  for (const Slice& slice : slices) chart.series().addSlice(slice.value, slice.label, slice.colour);
}

// Counts paint events as they reach the widget it filters. Returning false passes the event on, so
// the widget still paints as usual.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(ChartWidget, SlicesShowTheirExactColoursClockwiseInTheOrderAdded) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    // Not sorted by value; the second colour has its ignored high byte set.
    const std::vector<Slice> slices{{3, "txt - 3", 0x000000FF},
                                    {1, "doc - 1", 0xFF00C000},
                                    {4, "c - 4", 0x00FF0000},
                                    {2.5, "h - 2", 32768 + 50},
                                    {1.5, "o - 1", 0x0080FF80}};
    // A slice colour holds red in its low byte, then green, then blue: 0xFF00C000 gives green 0xC0
    // = 192, and 32768 + 50 = 0x8032 gives red 0x32 = 50 and green 0x80 = 128.
    const std::vector<QColor> expected{QColor(255, 0, 0), QColor(0, 192, 0), QColor(0, 0, 255),
                                       QColor(50, 128, 0), QColor(128, 255, 128)};
    TChart chart;
    chart.resize(590, 339);
    fill(chart, slices);
    const QImage image = render(chart, ratio);
    const PieGeometry pie = chart.layoutFor(ratio).pie;
    EXPECT_GT(pie.radiusX, 50);

    double total = 0;
    for (const Slice& slice : slices) total += slice.value;
    double start = 0;
    int wallsSeen = 0;
    for (std::size_t i = 0; i < slices.size(); ++i) {
      // The values add up to 12, so the sweeps are 90, 30, 120, 75 and 45 degrees, starting at 0,
      // 90, 120, 240 and 315. The sample is taken halfway through the slice, away from its
      // boundaries.
      const double sweep = 360 * slices[i].value / total;
      EXPECT_EQ(colourAt(image, onTop(pie, start + sweep / 2, 0.6)), expected[i]) << "slice " << i;
      // The wall shows from three o'clock through six to nine; a slice's wall is its own
      // colour, not darkened.
      const double wallStart = std::max(start, 90.0);
      const double wallEnd = std::min(start + sweep, 270.0);
      if (wallEnd - wallStart > 10) {
        EXPECT_EQ(colourAt(image, onWall(pie, (wallStart + wallEnd) / 2)), expected[i])
            << "slice " << i;
        ++wallsSeen;
      }
      start += sweep;
    }
    // The visible spans come to 0, 30, 120, 30 and -45 degrees, so slices 1, 2 and 3 show a wall.
    // Without this count the wall check could be skipped for all of them unnoticed.
    EXPECT_EQ(wallsSeen, 3);
  }
}

TEST(ChartWidget, ASingleSliceIsAWholeEllipse) {
  TChart chart;
  chart.resize(590, 339);
  chart.series().addSlice(5, "txt - 5 шт. - 100.00 %", 32768);
  const QImage image = render(chart, 1);
  const PieGeometry pie = chart.layoutFor(1).pie;
  // 32768 is 0x8000: green 128 with no red or blue.
  const QColor green(0, 128, 0);
  // No boundary line anywhere across the top: twelve o'clock is where one would start.
  for (double fraction : {0.1, 0.5, 0.9})
    for (double angle = 0; angle < 360; angle += 15)
      EXPECT_EQ(colourAt(image, onTop(pie, angle, fraction)), green)
          << "at " << angle << " degrees, " << fraction << " of the radius";
  EXPECT_EQ(colourAt(image, onWall(pie, 180)), green);
  const QColor background = chart.palette().color(QPalette::Button);
  // Two pixels above the topmost point and two to the right of the rightmost one must already be
  // background, so the ellipse is no larger than the layout says.
  EXPECT_EQ(colourAt(image, onTop(pie, 0, 1.0) - QPointF(0, 2)), background);
  EXPECT_EQ(colourAt(image, onTop(pie, 90, 1.0) + QPointF(2, 0)), background);
}

TEST(ChartWidget, AClearedChartDrawsNothingButItsBackground) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    TChart chart;
    chart.resize(590, 339);
    fill(chart, {{3, "a", 0x0000FF}, {2, "b", 0x00FF00}});
    // This render draws the slices once, so that the next one would show anything kept from them
    // after clear().
    render(chart, ratio);
    chart.series().clear();
    const QImage image = render(chart, ratio);
    const QColor background = chart.palette().color(QPalette::Button);
    // FAIL returns from the test at the first pixel that differs, which keeps a broken chart from
    // printing a message per pixel.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) != background)
          FAIL() << "pixel " << x << "," << y << " is drawn";
  }
}

TEST(ChartWidget, AChartTooSmallForItsPieStillPaints) {
  TChart chart;
  chart.resize(24, 16);
  fill(chart, {{3, "a", 0x0000FF}, {2, "b", 0x00FF00}});
  // Getting through this call is the main check: layout and painting have to cope with an area of
  // 24 by 16. The corner then shows that the background was still painted.
  const QImage image = render(chart, 2);
  EXPECT_EQ(colourAt(image, QPointF(0, 0)), chart.palette().color(QPalette::Button));
}

TEST(ChartWidget, ThirtyMixedMarksDoNotOverlapAtTheMainWindowChartSize) {
  TChart chart;
  chart.resize(590, 339);
  SliceColour colour = 32768;
  std::vector<std::string> labels;
  for (int i = 0; i < 30; ++i) {
    // Slices 0, 6, 12, 18 and 24 get 400 and the others 1 to 9, so narrow slices crowd between
    // five large ones. The percentage in the label is fixed text and does not follow the count.
    const int count = i % 6 == 0 ? 400 : 1 + i % 9;
    labels.push_back("ext" + std::to_string(i) + " - " + std::to_string(count) + " шт. - 1.23 %");
    chart.series().addSlice(count, labels.back(), colour);
    // At the sixth step the sum runs over the red byte: 32768 + 300 is 0x812C, so red drops to 44
    // and green rises to 129. The colours still differ from slice to slice.
    colour += 50;
  }
  const ChartLayout& layout = chart.layoutFor(1);
  ASSERT_EQ(layout.marks.size(), std::size_t{30});
  // Marks may be left out, but at least 20 of the 30 have to be shown. shownMarks holds indices
  // into marks, which has an entry for hidden ones too, so the checks below go through the
  // indices.
  EXPECT_GE(layout.shownMarks.size(), 20u);
  for (std::size_t i : layout.shownMarks) {
    EXPECT_TRUE(chart.rect().contains(layout.marks[i].box.toAlignedRect()));
    for (std::size_t j : layout.shownMarks)
      EXPECT_TRUE(i == j || !layout.marks[i].box.intersects(layout.marks[j].box))
          << "marks " << i << " and " << j << " overlap";
  }
  // Each box is as drawn: light yellow inside a frame.
  const QImage image = render(chart, 1);
  for (std::size_t i : layout.shownMarks) {
    const MarkPlacement& mark = layout.marks[i];
    // At ratio 1 an offset of 0.5 is the middle of the corner pixel, which belongs to the frame,
    // and 1.5 is the middle of the next pixel inward, which is already background: the frame is
    // one pixel wide.
    EXPECT_EQ(colourAt(image, mark.box.topLeft() + QPointF(1.5, 1.5)), markBackground);
    EXPECT_EQ(colourAt(image, mark.box.topLeft() + QPointF(0.5, 0.5)), markFrameColour);
    EXPECT_EQ(colourAt(image, mark.box.bottomRight() - QPointF(0.5, 0.5)), markFrameColour);
  }
}

TEST(ChartWidget, MarksKeepClearOfTheChildControls) {
  TChart chart;
  chart.resize(592, 341);
  QLabel strip(&chart);
  // The strip takes y 1 to 21 and nearly the full width. Its later move to y 300 to 320 involves
  // no call on the chart, yet the next layoutFor() has to reflect it.
  strip.setGeometry(1, 1, 590, 21);
  for (int i = 0; i < 24; ++i) chart.series().addSlice(1 + i % 4, "label", 32768);
  for (const MarkPlacement& mark : chart.layoutFor(1).marks)
    EXPECT_FALSE(mark.box.intersects(QRectF(strip.geometry())));
  // Moving the strip lays the marks out again.
  strip.setGeometry(1, 300, 590, 21);
  for (const MarkPlacement& mark : chart.layoutFor(1).marks)
    EXPECT_FALSE(mark.box.intersects(QRectF(strip.geometry())));
}

TEST(ChartWidget, ArrowsAreWhiteAndEightPixelsLong) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    // Two halves: their marks point straight right and straight left, along a pixel row.
    TChart chart;
    chart.resize(590, 339);
    fill(chart, {{1, "right", 0x0000FF}, {1, "left", 0x00FF00}});
    const QImage image = render(chart, ratio);
    const ChartLayout& layout = chart.layoutFor(ratio);
    EXPECT_EQ(layout.shownMarks.size(), 2u);
    for (const MarkPlacement& mark : layout.marks) {
      EXPECT_DOUBLE_EQ(mark.arrowStart.y(), mark.arrowEnd.y());
      const double direction = mark.arrowEnd.x() > mark.arrowStart.x() ? 1 : -1;
      // The white device pixels along the arrow's row, out from the slice's outline.
      const int row = static_cast<int>(std::floor(mark.arrowStart.y() * ratio));
      const int edge = static_cast<int>(std::lround(mark.arrowStart.x() * ratio));
      int white = 0;
      for (int step = 0; step < 12 * ratio; ++step) {
        // The edge lies between two pixels, so from an edge of 100 the scan starts at pixel 100 to
        // the right but at 99 to the left. It covers 12 logical pixels, four more than the
        // expected length, so that an arrow drawn too long is noticed.
        const int x = direction > 0 ? edge + step : edge - 1 - step;
        if (image.pixelColor(x, row) == QColor(Qt::white)) ++white;
      }
      EXPECT_EQ(white, static_cast<int>(8 * ratio));
    }
  }
}

TEST(ChartWidget, ChangesOnlyScheduleARepaint) {
  TChart chart;
  chart.resize(590, 339);
  PaintCounter counter;
  chart.installEventFilter(&counter);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  EXPECT_TRUE(waitUntil([&] { return counter.paints > 0; }));
  QCoreApplication::processEvents();
  // Paints caused by showing the window are let through before this count is taken; otherwise one
  // of them could pass for the repaint of the changes below.
  const int before = counter.paints;
  chart.series().clear();
  chart.series().addSlice(1, "a", 32768);
  chart.series().addSlice(2, "b", 32818);
  // No events have been processed since the changes, so a higher count would mean that clear() or
  // addSlice() painted directly.
  EXPECT_EQ(counter.paints, before);
  EXPECT_TRUE(waitUntil([&] { return counter.paints > before; }));
}

TEST(ChartWidget, ScreenReadersHearTheSliceLabels) {
  TChart chart;
  EXPECT_FALSE(chart.accessibleName().isEmpty());
  chart.series().addSlice(2, "txt - 2 шт. - 66.67 %", 32768);
  // The bytes 0xFF and 0xFE are not valid UTF-8. Each becomes one U+FFFD in the description, and
  // the rest of the label survives.
  chart.series().addSlice(1, std::string("\xff\xfe - 1 шт. - 33.33 %"), 32818);
  const QString spoken = QString::fromUtf8("txt - 2 шт. - 66.67 %\n\uFFFD\uFFFD - 1 шт. - 33.33 %");
  // The result of the wait is dropped because the comparison after it reports a timeout better,
  // with both texts printed.
  waitUntil([&] { return chart.accessibleDescription() == spoken; });
  EXPECT_EQ(chart.accessibleDescription(), spoken);
  chart.series().clear();
  waitUntil([&] { return chart.accessibleDescription().isEmpty(); });
  EXPECT_EQ(chart.accessibleDescription(), QString());
}

}  // namespace
}  // namespace tallyrix::platform
