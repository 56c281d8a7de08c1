// SPDX-License-Identifier: MIT
// The pie's marks on the data that makes them hard: long labels, many slices, one slice,
// one slice that takes almost all. The chart is built as the window builds it, with the
// summary strip and the About button over it, rendered at device pixel ratios 1 and 2,
// and checked from its layout and from its pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineF>
#include <QScreen>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/chart/chart.h"
#include "platform/qt/chart/chart_painter.h"
#include "platform/qt/chart/leader_anchors.h"
#include "platform/qt/chart/plane_geometry.h"
#include "platform/qt/text/display_text.h"
#include "tests/platform/qt/chart/chart_images.h"

namespace tallyrix::platform {
namespace {

using testing::colourAt;

struct Tally {
  std::string extension;
  int count;
};

// The label the program gives a slice: "txt - 5 шт. - 33.33 %".
std::string sliceLabel(const Tally& tally, int total) {
  char share[32];
  std::snprintf(share, sizeof share, "%.2f", 100.0 * tally.count / total);
  return tally.extension + " - " + std::to_string(tally.count) + " шт. - " + share + " %";
}

std::string longExtension(std::size_t length, int index) {
  static const char* const words[] = {"archive", "backup", "report", "config", "session"};
  std::string text;
  while (text.size() < length)
    text += std::string(words[index % 5]) + "_" + std::to_string(index) + "_copy_";
  return text.substr(0, length);
}

std::vector<Tally> longLabels(int count, std::size_t length) {
  std::vector<Tally> tallies;
  for (int i = 0; i < count; ++i) tallies.push_back({longExtension(length, i), 1 + (i * 7) % 5});
  return tallies;
}

std::vector<Tally> oneFileEach(int count, std::size_t length) {
  std::vector<Tally> tallies = longLabels(count, length);
  for (Tally& tally : tallies) tally.count = 1;
  return tallies;
}

std::vector<Tally> numberedOneFileEach(int count) {
  std::vector<Tally> tallies;
  for (int i = 0; i < count; ++i) tallies.push_back({"x" + std::to_string(i), 1});
  return tallies;
}

// A large folder's spread: a few common extensions among thousands of rare ones of a few
// files each.
std::vector<Tally> folderLike(int count) {
  std::vector<Tally> tallies;
  for (int i = 0; i < count; ++i)
    tallies.push_back({"ext" + std::to_string(i), i % 97 == 0 ? 5000 : 1 + (i * 7919) % 9});
  return tallies;
}

std::vector<Tally> numbered(int count) {
  std::vector<Tally> tallies;
  for (int i = 0; i < count; ++i) tallies.push_back({"x" + std::to_string(i), 1 + (i * 7919) % 5});
  return tallies;
}

// The extensions of a system's library folder, in the order its sorted listing meets them.
std::vector<Tally> libraryFolder() {
  return {{"0", 376},  {"1", 175}, {"so", 163}, {"a", 121},  {"2", 82},      {"20220623", 64},
          {"6", 61},   {"4", 40},  {"3", 38},   {"prl", 20}, {"5", 17},      {"8", 15},
          {"10", 13},  {"7", 12},  {"9", 9},    {"12", 9},   {"o", 8},       {"30", 8},
          {"51", 7},   {"72", 6},  {"29", 6},   {"sh", 5},   {"la", 5},      {"37", 5},
          {"chk", 4},  {"32", 4},  {"14", 4},   {"11", 4},   {"13", 3},      {"66", 2},
          {"33", 2},   {"25", 2},  {"23", 2},   {"21", 2},   {"20", 2},      {"18", 2},
          {"15", 2},   {"70", 1},  {"62", 1},   {"36", 1},   {"35", 1},      {"27", 1},
          {"2501", 1}, {"239", 1}, {"2301", 1}, {"207", 1},  {"1debian", 1}, {"199", 1},
          {"1857", 1}, {"16", 1},  {"101", 1},  {"0d", 1},   {"00", 1},      {"0-0", 1}};
}

// The same kind of folder as a system's sorted listing meets its 51 extensions: the rare
// ones spread round the pie, many of them at its back left.
std::vector<Tally> libraryFolderAsListed() {
  return {{"o", 8},       {"2", 83},   {"20220623", 64}, {"0", 365},  {"1", 170}, {"2301", 1},
          {"29", 5},      {"a", 121},  {"so", 162},      {"3", 39},   {"4", 39},  {"8", 15},
          {"10", 12},     {"13", 4},   {"5", 16},        {"2501", 1}, {"9", 9},   {"15", 2},
          {"1debian", 1}, {"7", 13},   {"6", 59},        {"66", 2},   {"14", 4},  {"12", 8},
          {"207", 1},     {"70", 1},   {"20", 2},        {"chk", 4},  {"18", 2},  {"11", 2},
          {"32", 4},      {"33", 2},   {"27", 1},        {"30", 3},   {"51", 7},  {"72", 6},
          {"23", 2},      {"62", 1},   {"25", 2},        {"36", 1},   {"16", 1},  {"prl", 20},
          {"0d", 1},      {"21", 1},   {"239", 1},       {"199", 1},  {"la", 5},  {"37", 5},
          {"35", 1},      {"1857", 1}, {"sh", 5}};
}

// The same system's library folder later, as its sorted listing meets its 55 extensions:
// the thin slices crowd the back left, and only leaders that bend round their neighbours'
// arrows reach the room in the right column below those arrows.
std::vector<Tally> libraryFolderLater() {
  return {{"o", 8},       {"2", 93},  {"20220623", 64}, {"0", 399},  {"1", 183}, {"2301", 1},
          {"29", 5},      {"a", 121}, {"so", 162},      {"3", 39},   {"4", 42},  {"8", 15},
          {"10", 13},     {"13", 4},  {"5", 16},        {"2501", 1}, {"9", 9},   {"15", 3},
          {"1debian", 1}, {"7", 14},  {"6", 59},        {"66", 2},   {"14", 4},  {"12", 8},
          {"207", 1},     {"70", 1},  {"20", 2},        {"chk", 4},  {"18", 2},  {"11", 2},
          {"32", 4},      {"33", 2},  {"27", 1},        {"30", 3},   {"51", 7},  {"72", 6},
          {"23", 2},      {"62", 1},  {"25", 2},        {"50", 1},   {"41", 1},  {"40", 16},
          {"200", 2},     {"36", 1},  {"16", 1},        {"prl", 20}, {"0d", 1},  {"21", 1},
          {"239", 1},     {"199", 1}, {"la", 5},        {"37", 5},   {"35", 1},  {"1857", 1},
          {"sh", 5}};
}

// The library folder of a freshly installed system with just what building this program
// needs, as its sorted listing meets its 32 extensions: room for every mark, if the slices
// just left of twelve o'clock take the room on the right.
std::vector<Tally> freshLibraryFolder() {
  return {{"o", 8},    {"2", 55},  {"1", 92}, {"2301", 1}, {"a", 32}, {"so", 46}, {"3", 23},
          {"0", 183},  {"13", 2},  {"8", 11}, {"2501", 1}, {"9", 5},  {"4", 24},  {"7", 6},
          {"6", 50},   {"66", 2},  {"70", 1}, {"10", 9},   {"20", 1}, {"30", 2},  {"72", 6},
          {"23", 1},   {"62", 1},  {"5", 7},  {"25", 2},   {"14", 3}, {"36", 1},  {"16", 1},
          {"prl", 16}, {"239", 1}, {"11", 1}, {"199", 1}};
}

// The extensions of a stock system's /etc, counted as a copy of it made of empty files.
std::vector<Tally> etcFolder() {
  return {{"lock", 1},   {"conf", 20},     {"", 37},
          {"bashrc", 1}, {"blacklist", 1}, {"bak", 1},
          {"cfg", 2},    {"rc", 1},        {"setuid-baseline", 1},
          {"net", 1},    {"cache", 1},     {"alias", 1},
          {"gen", 1},    {"defs", 1},      {"mime", 1},
          {"config", 1}, {"types", 1},     {"edited", 1}};
}

// The tally of a generated folder of a million files: a few common extensions, a long tail
// of rare ones.
std::vector<Tally> millionFiles() {
  std::vector<Tally> tallies;
  std::ifstream file(TALLYRIX_CHART_TEST_DATA "/million_files_tally.tsv");
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t tab = line.find('\t');
    if (line.starts_with('#') || tab == std::string::npos) continue;
    tallies.push_back({line.substr(0, tab), std::stoi(line.substr(tab + 1))});
  }
  return tallies;
}

// The chart as the window has it: 592 x 341, the strip along its top, the button in its
// lower right corner.
struct WindowChart {
  std::unique_ptr<TChart> chart = std::make_unique<TChart>();
  QLabel* strip = new QLabel(chart.get());
  QToolButton* about = new QToolButton(chart.get());
  std::vector<std::string> labels;

  explicit WindowChart(const std::vector<Tally>& tallies) {
    chart->resize(592, 341);
    strip->setGeometry(1, 1, 590, 21);
    about->setGeometry(512, 312, 79, 25);
    fill(tallies);
  }
  void fill(const std::vector<Tally>& tallies) {
    int total = 0;
    for (const Tally& tally : tallies) total += tally.count;
    chart->series().clear();
    labels.clear();
    stats::SliceColour colour = 32768;
    for (const Tally& tally : tallies) {
      labels.push_back(sliceLabel(tally, total));
      chart->series().addSlice(tally.count, labels.back(), colour);
      colour += 50;
    }
  }
  std::vector<QRectF> controls() const {
    return {QRectF(strip->geometry()), QRectF(about->geometry())};
  }
};

QImage render(TChart& chart, double ratio) { return testing::renderChart(chart, ratio); }

std::vector<Segment> linesOf(const MarkPlacement& mark) {
  if (mark.leaderBend == mark.arrowEnd)
    return {{mark.arrowStart, mark.arrowEnd}, {mark.arrowEnd, mark.leaderEnd}};
  return {{mark.arrowStart, mark.arrowEnd},
          {mark.arrowEnd, mark.leaderBend},
          {mark.leaderBend, mark.leaderEnd}};
}

struct DataSet {
  const char* name;
  std::vector<Tally> tallies;
  std::size_t fewestShown;
  // Every arrow starts a gap apart from the others: false where slices too thin for that
  // lie side by side among those marked.
  bool startsApart = true;
};

std::vector<DataSet> dataSets() {
  std::vector<Tally> dominant{{"txt", 9998}, {"png", 1}, {"gif", 1}};
  std::vector<Tally> threeLong = longLabels(3, 107);
  threeLong.push_back({"txt", 1});
  // Long extensions alike but for a figure well inside them, and at their end.
  std::vector<Tally> alikeButInside, alikeButAtTheEnd;
  for (int i = 1; i <= 3; ++i) {
    alikeButInside.push_back(
        {"verylongextension" + std::to_string(i) + "_" + std::string(150, 'x'), 1});
    alikeButAtTheEnd.push_back({std::string(160, 'e') + "_long_0" + std::to_string(i), 1});
  }
  std::vector<Tally> twelve;
  const int counts[] = {40, 25, 12, 8, 5, 3, 2, 2, 1, 1, 1, 1};
  for (int i = 0; i < 12; ++i) twelve.push_back({"ext" + std::string(1, char('a' + i)), counts[i]});
  return {{"TwelveExtensions", twelve, 12},
          {"EightOf45Characters", longLabels(8, 45), 8},
          {"EightOf27Characters", longLabels(8, 27), 8},
          {"ThreeLongAlikeButInside", alikeButInside, 3},
          {"ThreeLongAlikeButAtTheEnd", alikeButAtTheEnd, 3},
          {"ThreeOf125CharactersAndTxt", threeLong, 4},
          {"SixtyOf40Characters", longLabels(60, 22), 35},
          {"SixtyOneFileExtensionsOf40Characters", oneFileEach(60, 40), 36},
          {"ThreeHundred", numbered(300), 36},
          {"ThreeThousand", numbered(3000), 35},
          {"ThreeThousandOneFileEach", numberedOneFileEach(3000), 35},
          {"EtcAsEmptyFiles", etcFolder(), 18},
          {"OneSlice", {{"txt", 3}}, 1},
          {"AlmostAllInOne", dominant, 3, false},
          {"LibraryFolder", libraryFolder(), 29, false},
          {"LibraryFolderAsListed", libraryFolderAsListed(), 35, false},
          {"LibraryFolderLater", libraryFolderLater(), 36, false},
          {"FreshLibraryFolder", freshLibraryFolder(), 32, false},
          {"TwoThousandLikeALargeFolder", folderLike(2000), 34},
          {"MillionFilesFolder", millionFiles(), 34}};
}

class MarksOnHardData : public ::testing::TestWithParam<std::tuple<DataSet, double>> {};

TEST_P(MarksOnHardData, AreWholeApartInsideTheChartAndTraceableToTheirSlices) {
  const auto& [data, ratio] = GetParam();
  ASSERT_FALSE(data.tallies.empty());
  SCOPED_TRACE(data.name);
  WindowChart window(data.tallies);
  TChart& chart = *window.chart;
  const QImage image = render(chart, ratio);
  const ChartLayout& layout = chart.layoutFor(ratio);
  const QRectF inside(1, 1, 590, 339);  // within the chart's border
  const std::vector<QRectF> controls = window.controls();

  ASSERT_GE(layout.shownMarks.size(), data.fewestShown);
  // The largest slices first, strictly: no slice without a mark is larger than one with.
  double smallestMarked = 1e300;
  for (std::size_t i : layout.shownMarks)
    smallestMarked = std::min<double>(smallestMarked, data.tallies[i].count);
  for (std::size_t i = 0; i < data.tallies.size(); ++i)
    if (!layout.marks[i].shown) {
      EXPECT_LE(data.tallies[i].count, smallestMarked) << window.labels[i];
    }
  // The largest slice keeps its mark whatever else does not fit.
  std::size_t largest = 0;
  for (std::size_t i = 0; i < data.tallies.size(); ++i)
    if (data.tallies[i].count > data.tallies[largest].count) largest = i;
  EXPECT_TRUE(layout.marks[largest].shown);
  // The pie is still what the chart is about, where it gives way for more marks too.
  EXPECT_GE(layout.pie.radiusX, 75);

  const QFontMetricsF metrics(QFont(QStringLiteral("Arial"), 8), &chart);
  // Different labels never read alike, however shortened.
  std::set<QString> texts;
  for (std::size_t i : layout.shownMarks)
    EXPECT_TRUE(texts.insert(chart.markText(i)).second)
        << chart.markText(i).toStdString() << " for " << window.labels[i];
  for (std::size_t i : layout.shownMarks) {
    const MarkPlacement& mark = layout.marks[i];
    const QRectF& box = mark.box;
    SCOPED_TRACE("mark " + window.labels[i]);
    EXPECT_TRUE(inside.contains(box));
    EXPECT_FALSE(layout.pie.meets(box));
    for (const QRectF& control : controls) EXPECT_FALSE(box.intersects(control));
    for (std::size_t j : layout.shownMarks) {
      if (j == i) continue;
      EXPECT_FALSE(box.intersects(layout.marks[j].box)) << "over " << window.labels[j];
      // Each leader starts from its own slice, apart from the others where the slices
      // allow: their arrows side by side, not one over another.
      EXPECT_NE(mark.arrowStart, layout.marks[j].arrowStart) << window.labels[j];
      if (data.startsApart) {
        EXPECT_GE(QLineF(mark.arrowStart, layout.marks[j].arrowStart).length(), arrowStartGap - 0.1)
            << window.labels[j];
      }
      for (const Segment& line : linesOf(layout.marks[j])) {
        EXPECT_FALSE(segmentMeetsRect(line, box)) << "under the line of " << window.labels[j];
        for (const Segment& own : linesOf(mark))
          EXPECT_FALSE(segmentsMeet(own, line)) << "crosses the line of " << window.labels[j];
      }
    }
    // On its own slice, wherever along it.
    EXPECT_GE(mark.arrowAngle, layout.spans[i].start);
    EXPECT_LE(mark.arrowAngle, layout.spans[i].end());
    // The leader ends on the box's edge, and the arrow starts at the pie.
    EXPECT_TRUE(box.adjusted(-0.01, -0.01, 0.01, 0.01).contains(mark.leaderEnd));
    EXPECT_FALSE(box.adjusted(0.5, 0.5, -0.5, -0.5).contains(mark.leaderEnd));

    // Drawn whole: the frame all round, yellow inside it.
    for (const QPointF corner :
         {box.topLeft() + QPointF(0.25, 0.25), box.topRight() + QPointF(-0.25, 0.25),
          box.bottomLeft() + QPointF(0.25, -0.25), box.bottomRight() + QPointF(-0.25, -0.25)})
      EXPECT_EQ(colourAt(image, corner), markFrameColour);
    EXPECT_EQ(colourAt(image, box.topLeft() + QPointF(1.5, 1.5)), markBackground);
    EXPECT_EQ(colourAt(image, box.bottomRight() - QPointF(1.5, 1.5)), markBackground);

    // Its text fits; a label too long loses the middle of its extension, never its count
    // or share.
    const QString full = displayedSliceLabel(window.labels[i]);  // the name in it isolated
    const QString& shown = chart.markText(i);
    EXPECT_LE(metrics.horizontalAdvance(shown), box.width() - 2 * markPaddingX + 0.5);
    if (shown != full) {
      const qsizetype end = full.lastIndexOf(QStringLiteral(" - "), full.lastIndexOf(" - ") - 1);
      EXPECT_TRUE(shown.endsWith(full.mid(end))) << shown.toStdString();
      const qsizetype dots = shown.indexOf(QChar(0x2026));
      ASSERT_GT(dots, 0) << shown.toStdString();
      EXPECT_TRUE(full.startsWith(shown.left(dots)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WindowChartSize, MarksOnHardData,
                         ::testing::Combine(::testing::ValuesIn(dataSets()),
                                            ::testing::Values(1.0, 2.0)),
                         [](const ::testing::TestParamInfo<MarksOnHardData::ParamType>& param) {
                           return std::string(std::get<0>(param.param).name) + "AtRatio" +
                                  std::to_string(static_cast<int>(std::get<1>(param.param)));
                         });

TEST(PieMarks, ASingleSlicesMarkSitsNextToIt) {
  WindowChart window({{"txt", 3}});
  const ChartLayout& layout = window.chart->layoutFor(1);
  ASSERT_TRUE(layout.marks[0].shown);
  const MarkPlacement& mark = layout.marks[0];
  const QPointF leader = mark.leaderEnd - mark.arrowEnd;
  EXPECT_LT(std::hypot(leader.x(), leader.y()), 12);
  // Under the middle of the pie, where the arrow of a whole circle points, not in a corner.
  EXPECT_NEAR(mark.box.center().x(), layout.pie.centre.x(), 2);
}

TEST(PieMarks, ThousandsOfSlicesShowTheirColoursNotTheirOutlines) {
  for (double ratio : {1.0, 2.0}) {
    WindowChart window(numbered(3000));
    const QImage image = render(*window.chart, ratio);
    const PieGeometry& pie = window.chart->layoutFor(ratio).pie;
    int navy = 0;
    int inside = 0;
    std::set<QRgb> colours;
    for (double y = pie.centre.y() - pie.radiusY + 2; y < pie.centre.y() + pie.radiusY - 2; ++y)
      for (double x = pie.centre.x() - pie.radiusX + 2; x < pie.centre.x() + pie.radiusX - 2; ++x) {
        const double dx = (x - pie.centre.x()) / (pie.radiusX - 2);
        const double dy = (y - pie.centre.y()) / (pie.radiusY - 2);
        if (dx * dx + dy * dy > 1) continue;
        const QColor colour = colourAt(image, QPointF(x, y));
        ++inside;
        colours.insert(colour.rgb());
        // Navy, or most of it: blue well above red and green.
        if (colour.blue() > 60 && colour.blue() > colour.red() + 40 &&
            colour.blue() > colour.green() + 40)
          ++navy;
      }
    ASSERT_GT(inside, 10000);
    EXPECT_LT(navy, inside / 10) << "ratio " << ratio;
    EXPECT_GT(colours.size(), 200u) << "ratio " << ratio;
  }
}

TEST(PieMarks, OneSliceMoreMovesFewMarks) {
  std::vector<Tally> tallies = numbered(3000);
  WindowChart window(tallies);
  const ChartLayout before = window.chart->layoutFor(1);
  tallies.push_back({"x3000", 1});
  window.fill(tallies);
  const ChartLayout& after = window.chart->layoutFor(1);
  EXPECT_EQ(after.pie.radiusX, before.pie.radiusX);
  std::size_t kept = 0;
  for (std::size_t i : before.shownMarks) {
    const MarkPlacement& mark = after.marks[i];
    if (mark.shown && std::abs(mark.box.left() - before.marks[i].box.left()) <= 1 &&
        std::abs(mark.box.top() - before.marks[i].box.top()) <= 1)
      ++kept;
  }
  EXPECT_GE(kept * 5, before.shownMarks.size() * 4);
}

TEST(PieMarks, EverySliceTellsItsLabelUnderThePointer) {
  WindowChart window(libraryFolder());
  TChart& chart = *window.chart;
  chart.show();
  const ChartLayout layout = chart.layoutFor(chart.devicePixelRatioF());
  const PieGeometry& pie = layout.pie;
  std::size_t unmarked = 0;
  for (std::size_t i = 0; i < layout.spans.size(); ++i) {
    const double angle = layout.spans[i].middle() * std::numbers::pi / 180;
    const QPointF onTop(pie.centre.x() + 0.9 * pie.radiusX * std::sin(angle),
                        pie.centre.y() - 0.9 * pie.radiusY * std::cos(angle));
    EXPECT_EQ(chart.sliceAt(onTop), i) << window.labels[i];
    if (!layout.marks[i].shown) {
      ++unmarked;
    } else {
      EXPECT_EQ(chart.sliceAt(layout.marks[i].box.center()), i);
    }
  }
  EXPECT_GT(unmarked, 0u);
  // The side wall in front belongs to the slice above it.
  EXPECT_EQ(chart.sliceAt(pie.centre + QPointF(0, pie.radiusY + pie.depth / 2)),
            chart.sliceAt(pie.centre + QPointF(0, pie.radiusY - 2)));
  EXPECT_EQ(chart.sliceAt(QPointF(3, 300)), std::nullopt);

  // The tooltip shows the whole label of the slice under the pointer, here the widest
  // slice without a mark.
  std::size_t last = 0;
  for (std::size_t i = 0; i < layout.spans.size(); ++i)
    if (!layout.marks[i].shown &&
        (layout.marks[last].shown || layout.spans[i].sweep > layout.spans[last].sweep))
      last = i;
  // A slice that thin covers only some of the pixels about its middle: the pointer rests
  // on one of those.
  const double angle = layout.spans[last].middle() * std::numbers::pi / 180;
  const QPointF middle(pie.centre.x() + 0.9 * pie.radiusX * std::sin(angle),
                       pie.centre.y() - 0.9 * pie.radiusY * std::cos(angle));
  QPoint point = middle.toPoint();
  for (int dy = -2; dy <= 2 && chart.sliceAt(point) != last; ++dy)
    for (int dx = -2; dx <= 2 && chart.sliceAt(point) != last; ++dx)
      point = middle.toPoint() + QPoint(dx, dy);
  ASSERT_EQ(chart.sliceAt(point), last);
  QHelpEvent help(QEvent::ToolTip, point, chart.mapToGlobal(point));
  QApplication::sendEvent(&chart, &help);
  // As text, never as markup: the tooltip is handed the markup of the label as drawn.
  QTextDocument toolTip;
  toolTip.setHtml(QToolTip::text());
  EXPECT_EQ(toolTip.toPlainText(), displayedSliceLabel(window.labels[last]));
}

TEST(PieMarks, ScreenReadersHearEveryLabelMarkedOrNot) {
  WindowChart window(numbered(300));
  QCoreApplication::processEvents();
  const QStringList lines = window.chart->accessibleDescription().split(u'\n');
  ASSERT_EQ(lines.size(), 300);
  EXPECT_EQ(lines[299].toStdString(), window.labels[299]);
}

TEST(PieMarks, TheWhiteArrowHasADarkEdgeToShowOnTheBackground) {
  for (double ratio : {1.0, 2.0}) {
    // Two halves: their arrows point straight right and left, along a pixel row.
    WindowChart window({{"right", 1}, {"left", 1}});
    const QImage image = render(*window.chart, ratio);
    for (const MarkPlacement& mark : window.chart->layoutFor(ratio).marks) {
      const QPointF middle = (mark.arrowStart + mark.arrowEnd) / 2;
      EXPECT_EQ(colourAt(image, middle), QColor(Qt::white));
      EXPECT_EQ(colourAt(image, middle - QPointF(0, 1)), arrowEdgeColour) << ratio;
      EXPECT_EQ(colourAt(image, middle + QPointF(0, 1)), arrowEdgeColour) << ratio;
    }
  }
}

}  // namespace
}  // namespace tallyrix::platform

namespace tallyrix::platform {
namespace {

// On a dark theme's background the leaders and the marks' frames still show: light where
// the usual dark grey and black would vanish, read back from the pixels.
TEST(PieMarks, LeadersAndFramesShowOnADarkBackground) {
  for (double ratio : {1.0, 2.0}) {
    WindowChart window(libraryFolder());
    QPalette dark = window.chart->palette();
    const QColor background(53, 53, 53);
    dark.setColor(QPalette::Button, background);
    window.chart->setPalette(dark);
    const QImage image = render(*window.chart, ratio);
    const ChartLayout& layout = window.chart->layoutFor(ratio);
    std::size_t leaders = 0;
    for (std::size_t i : layout.shownMarks) {
      const MarkPlacement& mark = layout.marks[i];
      SCOPED_TRACE(window.labels[i]);
      EXPECT_GE(
          contrastRatio(colourAt(image, mark.box.topLeft() + QPointF(0.25, 0.25)), background),
          graphicsContrast);
      // The leader's longest part, past its arrow.
      const std::vector<Segment> lines = linesOf(mark);
      const Segment longest =
          *std::max_element(lines.begin() + 1, lines.end(), [](const Segment& a, const Segment& b) {
            return QLineF(a.from, a.to).length() < QLineF(b.from, b.to).length();
          });
      if (QLineF(longest.from, longest.to).length() < 6) continue;
      ++leaders;
      // The line is smoothed over the pixels it crosses: the best of those next to its
      // middle.
      const QPointF middle = (longest.from + longest.to) / 2;
      double best = 1;
      for (double dx : {-0.5, 0.0, 0.5})
        for (double dy : {-0.5, 0.0, 0.5})
          best =
              std::max(best, contrastRatio(colourAt(image, middle + QPointF(dx, dy)), background));
      EXPECT_GE(best, graphicsContrast);
    }
    EXPECT_GT(leaders, 3u);
  }
}

}  // namespace
}  // namespace tallyrix::platform

namespace tallyrix::platform {
namespace {

// A tooltip shows its label on one line where the screen is wide enough, and else in
// lines no wider than the screen; the share never stands alone on a line.
TEST(PieMarks, ToolTipsKeepInsideTheScreenAndTheShareWithItsFigure) {
  for (std::size_t length : {std::size_t{10}, std::size_t{200}}) {
    WindowChart window({{std::string(length, 'w') + " spaced words", 1}});
    TChart& chart = *window.chart;
    chart.show();
    const ChartLayout layout = chart.layoutFor(chart.devicePixelRatioF());
    const QPoint point = layout.marks[0].box.center().toPoint();
    QHelpEvent help(QEvent::ToolTip, point, chart.mapToGlobal(point));
    QApplication::sendEvent(&chart, &help);
    const QStringList lines = QToolTip::text().split(QStringLiteral("<br>"));
    const double screen = chart.screen()->availableGeometry().width();
    const QFontMetricsF metrics(QToolTip::font());
    SCOPED_TRACE(QToolTip::text().toStdString());
    EXPECT_EQ(lines.size() == 1,
              metrics.horizontalAdvance(displayedSliceLabel(window.labels[0])) < screen - 32);
    for (const QString& line : lines) {
      QTextDocument part;
      part.setHtml(line);
      EXPECT_LE(metrics.horizontalAdvance(part.toPlainText()), screen);
    }
    QTextDocument last;
    last.setHtml(lines.back());
    EXPECT_TRUE(last.toPlainText().endsWith(QStringLiteral("1 шт. - 100.00 %")));
  }
}

}  // namespace
}  // namespace tallyrix::platform
