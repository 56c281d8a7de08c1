#include "platform/qt/chart/chart_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <unordered_set>

#include "platform/qt/chart/column_stacking.h"

namespace tallyrix::platform {

namespace {

constexpr double markGap = 2;            // between the boxes of a column
constexpr double columnGap = 6;          // between two columns on one side
constexpr double leaderRoom = 6;         // between the arrows' ends and the nearest column
constexpr double obstacleClearance = 2;  // kept free around a child control
constexpr double thinPieceDevicePixels = 1;
constexpr int layoutPasses = 3;
constexpr long mostColumnsPerSide = 8;  // beyond that the marks crowd instead

struct Band {
  double top = 0;
  double bottom = 0;
  double height() const { return bottom - top; }
};

// The tallest stretch of [top, bottom] that no obstacle reaching into [left, right] covers.
Band freeBand(double top, double bottom, double left, double right,
              std::span<const QRectF> obstacles) {
  std::vector<Band> covered;
  for (const QRectF& obstacle : obstacles) {
    if (obstacle.isEmpty() || obstacle.left() >= right || obstacle.right() <= left) continue;
    covered.push_back({obstacle.top() - obstacleClearance, obstacle.bottom() + obstacleClearance});
  }
  std::sort(covered.begin(), covered.end(),
            [](const Band& a, const Band& b) { return a.top < b.top; });
  Band best{top, top};
  double freeFrom = top;
  for (const Band& band : covered) {
    if (band.top > freeFrom && std::min(band.top, bottom) - freeFrom > best.height())
      best = {freeFrom, std::min(band.top, bottom)};
    freeFrom = std::max(freeFrom, band.bottom);
  }
  if (bottom - freeFrom > best.height()) best = {freeFrom, bottom};
  return best;
}

// Which marks go to the right of the pie: the slices whose middles lie in one run of the
// circle, at first the right half. When a side has more marks than its columns hold, the
// slices nearest twelve or six o'clock cross over to the other side; each side keeps an
// unbroken run, so leader lines do not cross each other.
struct SideSplit {
  long rightBegin = 0;  // positions modulo the slice count
  long rightEnd = 0;
  long moved = 0;  // marks taken across from their own side

  long rightCount() const { return rightEnd - rightBegin; }
};

double distanceFromTop(double clock) { return std::min(clock, 360.0 - clock); }
double distanceFromBottom(double clock) { return std::abs(clock - 180.0); }

SideSplit naturalSplit(const std::vector<double>& middles) {
  SideSplit split;
  const long count = static_cast<long>(middles.size());
  while (split.rightEnd < count && middles[static_cast<std::size_t>(split.rightEnd)] < 180.0)
    ++split.rightEnd;
  return split;
}

SideSplit splitSides(const std::vector<double>& middles, SideSplit split, long rightLimit,
                     long leftLimit) {
  const long count = static_cast<long>(middles.size());
  if (count == 0) return split;
  auto middleAt = [&](long position) {
    return middles[static_cast<std::size_t>(((position % count) + count) % count)];
  };
  while (split.rightCount() > rightLimit) {
    if (distanceFromTop(middleAt(split.rightBegin)) <=
        distanceFromBottom(middleAt(split.rightEnd - 1)))
      ++split.rightBegin;
    else
      --split.rightEnd;
    ++split.moved;
  }
  while (count - split.rightCount() > leftLimit) {
    if (distanceFromTop(middleAt(split.rightBegin - 1)) <=
        distanceFromBottom(middleAt(split.rightEnd)))
      --split.rightBegin;
    else
      ++split.rightEnd;
    ++split.moved;
  }
  return split;
}

struct Side {
  std::vector<std::size_t> marks;  // top to bottom
  long columns = 1;
  std::vector<double> columnWidths;    // the column nearest the pie first
  std::vector<double> columnNearEdge;  // x of each column's edge towards the pie

  double width() const {
    if (columnWidths.empty()) return 0;
    double total = 0;
    for (double columnWidth : columnWidths) total += columnWidth;
    return total + columnGap * static_cast<double>(columnWidths.size() - 1);
  }
  // Marks go round the columns in turn, so each stays near the height of its slice.
  long columnOf(std::size_t rank) const { return static_cast<long>(rank) % columns; }
};

// Down the right side the marks follow the pie clockwise, down the left side
// anticlockwise, so that leader lines do not cross.
void fillSides(const SideSplit& split, long count, Side& left, Side& right) {
  left.marks.clear();
  right.marks.clear();
  auto slice = [count](long position) {
    return static_cast<std::size_t>(((position % count) + count) % count);
  };
  for (long position = split.rightBegin; position < split.rightEnd; ++position)
    right.marks.push_back(slice(position));
  for (long position = split.rightBegin + count - 1; position >= split.rightEnd; --position)
    left.marks.push_back(slice(position));
}

void measureColumns(Side& side, std::span<const QSizeF> sizes) {
  side.columnWidths.assign(static_cast<std::size_t>(side.columns), 0.0);
  for (std::size_t rank = 0; rank < side.marks.size(); ++rank) {
    double& columnWidth = side.columnWidths[static_cast<std::size_t>(side.columnOf(rank))];
    columnWidth = std::max(columnWidth, sizes[side.marks[rank]].width());
  }
}

double besideWidth(const Side& side) {
  return side.marks.empty() ? 0 : side.width() + markArrowLength + leaderRoom;
}

// Places a side's columns outwards from the pie, pulled back inside the mark area when
// the widest marks would leave it. direction is -1 on the left, +1 on the right.
void placeColumns(Side& side, double pieEdge, int direction, const QRectF& markArea) {
  side.columnNearEdge.clear();
  double nearEdge = pieEdge + direction * (markArrowLength + leaderRoom);
  for (double columnWidth : side.columnWidths) {
    side.columnNearEdge.push_back(nearEdge);
    nearEdge += direction * (columnWidth + columnGap);
  }
  const double outerEdge = nearEdge - direction * columnGap;
  const double overshoot =
      direction < 0 ? markArea.left() - outerEdge : outerEdge - markArea.right();
  if (overshoot > 0)
    for (double& edge : side.columnNearEdge) edge -= direction * overshoot;
}

struct ColumnSpan {
  double left = 0;
  double right = 0;
  bool operator==(const ColumnSpan&) const = default;
};

ColumnSpan columnSpan(const Side& side, long column, int direction) {
  const double nearEdge = side.columnNearEdge[static_cast<std::size_t>(column)];
  const double columnWidth = side.columnWidths[static_cast<std::size_t>(column)];
  return direction < 0 ? ColumnSpan{nearEdge - columnWidth, nearEdge}
                       : ColumnSpan{nearEdge, nearEdge + columnWidth};
}

ColumnSpan sideSpan(const Side& side, int direction) {
  const ColumnSpan inner = columnSpan(side, 0, direction);
  const ColumnSpan outer = columnSpan(side, side.columns - 1, direction);
  return direction < 0 ? ColumnSpan{outer.left, inner.right} : ColumnSpan{inner.left, outer.right};
}

// How many columns each side gets, and which marks. Preferred, in turn: every mark apart
// from the others; a pie no smaller than its smallest size; fewer columns (a larger pie,
// shorter leaders); fewer marks taken across to the other side. When the marks cannot all
// be kept apart, the most that can be are, and the rest crowd evenly on both sides.
struct Arrangement {
  long leftColumns = 1;
  long rightColumns = 1;
  SideSplit split;
};

Arrangement arrange(const std::vector<double>& middles, std::span<const QSizeF> sizes,
                    long leftCapacity, long rightCapacity, long mostColumns, double roomForPie,
                    double smallestRadius) {
  const long count = static_cast<long>(middles.size());
  const SideSplit natural = naturalSplit(middles);
  using Rank = std::tuple<int, long, long, long, long>;  // the smaller the better
  Arrangement best;
  Rank bestRank{2, 0, 0, 0, 0};
  for (long leftColumns = 1; leftColumns <= mostColumns; ++leftColumns) {
    for (long rightColumns = 1; rightColumns <= mostColumns; ++rightColumns) {
      const long leftHeld = leftColumns * leftCapacity;
      const long rightHeld = rightColumns * rightCapacity;
      const bool apart = count <= leftHeld + rightHeld;
      const long rightLimit =
          apart ? rightHeld
                : static_cast<long>(
                      std::llround(static_cast<double>(count) * static_cast<double>(rightHeld) /
                                   static_cast<double>(leftHeld + rightHeld)));
      const long leftLimit = apart ? leftHeld : count - rightLimit;
      const SideSplit split = splitSides(middles, natural, rightLimit, leftLimit);
      Side left;
      Side right;
      left.columns = leftColumns;
      right.columns = rightColumns;
      fillSides(split, count, left, right);
      // A column left without marks is no column.
      if (leftColumns > 1 && static_cast<long>(left.marks.size()) < leftColumns) continue;
      if (rightColumns > 1 && static_cast<long>(right.marks.size()) < rightColumns) continue;
      measureColumns(left, sizes);
      measureColumns(right, sizes);
      const bool roomy =
          (roomForPie - besideWidth(left) - besideWidth(right)) / 2 >= smallestRadius;
      const long columns = leftColumns + rightColumns;
      const long held = std::min(count, leftHeld + rightHeld);
      // Without room for the pie at its smallest, the fewest columns squeeze it least.
      const Rank rank = roomy ? Rank{0, apart ? 0 : 1, -held, columns, split.moved}
                              : Rank{1, columns, apart ? 0 : 1, -held, split.moved};
      if (rank < bestRank) {
        bestRank = rank;
        best = {leftColumns, rightColumns, split};
      }
    }
  }
  return best;
}

// A column with more marks than it holds apart: as many marks as it holds, evenly chosen
// from the first to the last, are drawn last and whole, so they stay legible and in order;
// the others lie under them, showing at their edges, without text. A box under another at
// the same height, which would not show at all, is left out.
void drawCrowdedColumn(const std::vector<std::size_t>& members, long holds, ChartLayout& layout) {
  const std::vector<MarkPlacement>& marks = layout.marks;
  const std::size_t count = members.size();
  std::vector<bool> onTop(count, false);
  const std::size_t shown = static_cast<std::size_t>(std::max(1L, holds));
  for (std::size_t k = 0; k < shown; ++k) {
    const std::size_t j =
        shown == 1 ? count - 1 : (k * (count - 1) + (shown - 1) / 2) / (shown - 1);
    onTop[std::min(j, count - 1)] = true;
  }
  for (std::size_t j = 0; j < count; ++j) {
    if (onTop[j]) continue;
    const double top = marks[members[j]].box.top();
    const bool sameAsNext = j + 1 < count && marks[members[j + 1]].box.top() == top;
    if (!sameAsNext) layout.boxesToDraw.push_back({members[j], false});
  }
  for (std::size_t j = 0; j < count; ++j)
    if (onTop[j]) layout.boxesToDraw.push_back({members[j], true});
}

// The marks whose arrow and leader differ, to the device pixel, from those of every mark
// before them: thousands of thin slices share a few hundred distinct lines.
std::vector<std::size_t> distinctLines(const std::vector<MarkPlacement>& marks,
                                       double devicePixelRatio) {
  struct LineKey {
    std::array<long, 6> ends;
    bool operator==(const LineKey&) const = default;
  };
  struct LineKeyHash {
    std::size_t operator()(const LineKey& key) const {
      std::size_t hash = 0;
      for (long end : key.ends) hash = hash * 1000003u ^ std::hash<long>()(end);
      return hash;
    }
  };
  auto pixel = [devicePixelRatio](double coordinate) {
    return std::lround(coordinate * devicePixelRatio);
  };
  std::unordered_set<LineKey, LineKeyHash> seen;
  std::vector<std::size_t> distinct;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const MarkPlacement& mark = marks[i];
    const LineKey key{{pixel(mark.arrowStart.x()), pixel(mark.arrowStart.y()),
                       pixel(mark.arrowEnd.x()), pixel(mark.arrowEnd.y()),
                       pixel(mark.leaderEnd.x()), pixel(mark.leaderEnd.y())}};
    if (seen.insert(key).second) distinct.push_back(i);
  }
  return distinct;
}

std::vector<DrawnPiece> drawnPieces(const std::vector<SliceSpan>& spans, double radiusX,
                                    double devicePixelRatio) {
  std::vector<DrawnPiece> pieces;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const SliceSpan& span = spans[i];
    if (span.sweep <= 0) continue;
    const bool thin = radians(span.sweep) * radiusX * devicePixelRatio < thinPieceDevicePixels;
    if (!thin) {
      pieces.push_back({span, static_cast<int>(i)});
    } else if (!pieces.empty() && pieces.back().slice < 0) {
      pieces.back().span.sweep = span.end() - pieces.back().span.start;
    } else {
      pieces.push_back({span, -1});
    }
  }
  return pieces;
}

}  // namespace

ChartAreas chartAreas(QSizeF chartSize) {
  ChartAreas areas;
  areas.inner =
      QRectF(1, 1, std::max(0.0, chartSize.width() - 2), std::max(0.0, chartSize.height() - 2));
  const double top = std::round(0.05 * areas.inner.height());
  const double side = std::round(0.02 * areas.inner.width());
  areas.plot = areas.inner.adjusted(side, top, -side, 0);
  areas.depth = std::round(0.07 * areas.plot.width());
  return areas;
}

ChartLayout layOutChart(const ChartLayoutInput& input) {
  ChartLayout layout;
  layout.spans = sliceSpans(input.values);
  const std::size_t count = layout.spans.size();
  std::vector<double> middles(count);
  for (std::size_t i = 0; i < count; ++i) middles[i] = layout.spans[i].middle();

  double tallest = 1;
  double narrowest = input.markArea.width();
  for (const QSizeF& size : input.markSizes) {
    tallest = std::max(tallest, size.height());
    narrowest = std::min(narrowest, size.width());
  }

  const QRectF& plot = input.plotArea;
  const QRectF& markArea = input.markArea;
  const double depth = input.depth;
  const double sideRoom = markArrowLength + leaderRoom;
  const double smallestRadius = std::max(8.0, std::floor(0.1 * plot.width()));
  const long mostColumns =
      std::clamp(static_cast<long>((markArea.width() / 2 - sideRoom - smallestRadius + columnGap) /
                                   (narrowest + columnGap)),
                 1L, mostColumnsPerSide);

  // Where the pie and the columns are decides which child controls are in their way, so
  // the layout is repeated with the positions found until they settle.
  ColumnSpan pieSpan{plot.left(), plot.right()};
  ColumnSpan leftSpan{markArea.left(), markArea.center().x()};
  ColumnSpan rightSpan{markArea.center().x(), markArea.right()};
  Side left;
  Side right;
  PieGeometry& pie = layout.pie;
  for (int pass = 0; pass < layoutPasses; ++pass) {
    const Band pieBand =
        freeBand(plot.top(), plot.bottom(), pieSpan.left, pieSpan.right, input.obstacles);
    const Band leftBand =
        freeBand(markArea.top(), markArea.bottom(), leftSpan.left, leftSpan.right, input.obstacles);
    const Band rightBand = freeBand(markArea.top(), markArea.bottom(), rightSpan.left,
                                    rightSpan.right, input.obstacles);
    auto capacity = [&](const Band& band) {
      return std::max(1L, static_cast<long>((band.height() + markGap) / (tallest + markGap)));
    };
    const double roomForPie = markArea.width();
    const Arrangement arrangement =
        arrange(middles, input.markSizes, capacity(leftBand), capacity(rightBand), mostColumns,
                roomForPie, smallestRadius);
    left.columns = arrangement.leftColumns;
    right.columns = arrangement.rightColumns;
    fillSides(arrangement.split, static_cast<long>(count), left, right);
    measureColumns(left, input.markSizes);
    measureColumns(right, input.markSizes);
    const double widthRadius =
        std::min(plot.width(), markArea.width() - besideWidth(left) - besideWidth(right)) / 2;
    const double heightRadius = (pieBand.height() - depth - 2 * markArrowLength) / (2 * pieTilt);
    pie.radiusX =
        std::floor(std::max(0.0, std::min(heightRadius, std::max(widthRadius, smallestRadius))));
    pie.radiusY = pie.radiusX * pieTilt;
    pie.depth = depth;

    // Centred in the plot area when the marks leave room for that; whole pixels plus a half
    // put the side wall's straight edges on pixel centres, where a 1-pixel line is sharp.
    const double leftNeed = besideWidth(left);
    const double rightNeed = besideWidth(right);
    const double lowest = std::max(plot.left(), markArea.left() + leftNeed) + pie.radiusX;
    const double highest = std::min(plot.right(), markArea.right() - rightNeed) - pie.radiusX;
    double centreX = plot.center().x();
    centreX = lowest <= highest ? std::clamp(centreX, lowest, highest) : (lowest + highest) / 2;
    const double roomTop = pieBand.top + markArrowLength;
    const double roomHeight = pieBand.height() - 2 * markArrowLength;
    const double centreY =
        roomTop + pie.radiusY + std::max(0.0, (roomHeight - 2 * pie.radiusY - depth) / 2);
    pie.centre = QPointF(std::floor(centreX) + 0.5, std::floor(centreY) + 0.5);

    if (!left.marks.empty()) placeColumns(left, pie.centre.x() - pie.radiusX, -1, markArea);
    if (!right.marks.empty()) placeColumns(right, pie.centre.x() + pie.radiusX, +1, markArea);
    const ColumnSpan newPie{pie.centre.x() - pie.radiusX - markArrowLength,
                            pie.centre.x() + pie.radiusX + markArrowLength};
    const ColumnSpan newLeft = left.marks.empty() ? leftSpan : sideSpan(left, -1);
    const ColumnSpan newRight = right.marks.empty() ? rightSpan : sideSpan(right, +1);
    const bool settled = newPie == pieSpan && newLeft == leftSpan && newRight == rightSpan;
    pieSpan = newPie;
    leftSpan = newLeft;
    rightSpan = newRight;
    if (settled) break;
  }

  layout.marks.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    MarkPlacement& mark = layout.marks[i];
    // From the outer edge of the slice's 1-pixel outline, which is centred on the rim.
    const QPointF outward = pie.outward(middles[i]);
    mark.arrowStart = pie.markAnchor(middles[i]) + 0.5 * outward;
    mark.arrowEnd = mark.arrowStart + markArrowLength * outward;
  }
  auto stackSide = [&](const Side& side, int direction) {
    for (long column = 0; column < side.columns && !side.marks.empty(); ++column) {
      std::vector<std::size_t> members;
      std::vector<double> wanted;
      std::vector<double> heights;
      for (std::size_t rank = static_cast<std::size_t>(column); rank < side.marks.size();
           rank += static_cast<std::size_t>(side.columns)) {
        const std::size_t slice = side.marks[rank];
        members.push_back(slice);
        wanted.push_back(layout.marks[slice].arrowEnd.y());
        heights.push_back(input.markSizes[slice].height());
      }
      const ColumnSpan span = columnSpan(side, column, direction);
      const Band band =
          freeBand(markArea.top(), markArea.bottom(), span.left, span.right, input.obstacles);
      const ColumnStack stack = stackInColumn(wanted, heights, band.top, band.bottom, markGap);
      layout.marksCrowded = layout.marksCrowded || stack.crowded;
      for (std::size_t j = 0; j < members.size(); ++j) {
        MarkPlacement& mark = layout.marks[members[j]];
        QSizeF size = input.markSizes[members[j]];
        // Overlapping boxes are all as wide as their column, so each covers the one before
        // it the same way and the stack reads as one pile, in order.
        if (stack.crowded) size.setWidth(span.right - span.left);
        const double boxLeft = direction < 0 ? span.right - size.width() : span.left;
        mark.box = QRectF(QPointF(std::round(boxLeft), std::round(stack.tops[j])), size);
        mark.leaderEnd = direction < 0 ? QPointF(mark.box.right(), mark.box.center().y())
                                       : QPointF(mark.box.left(), mark.box.center().y());
      }
      // Overlapping by no more than the padding under their text, they all stay legible.
      if (stack.overlap > markPaddingY)
        drawCrowdedColumn(
            members, static_cast<long>((band.height() + markGap) / (heights.front() + markGap)),
            layout);
      else
        for (std::size_t slice : members) layout.boxesToDraw.push_back({slice, true});
    }
  };
  stackSide(left, -1);
  stackSide(right, +1);
  layout.linesToDraw = distinctLines(layout.marks, input.devicePixelRatio);

  layout.pieces = drawnPieces(layout.spans, pie.radiusX, input.devicePixelRatio);
  return layout;
}

}  // namespace tallyrix::platform
