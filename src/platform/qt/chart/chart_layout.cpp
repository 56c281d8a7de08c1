// SPDX-License-Identifier: MIT
#include "platform/qt/chart/chart_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/qt/chart/mark_placement.h"

namespace tallyrix::platform {

namespace {

constexpr double obstacleClearance = 2;  // kept free around a child control
// A slice narrower than this along the rim has no outline, which would cover its colour.
constexpr double outlinedRimPixels = 3;
// Thin slices are drawn in runs at least this wide along the rim, in device pixels.
constexpr double thinRunDevicePixels = 1;
// The pie is tried from its largest size down in these steps until every mark fits.
constexpr double radiusStep = 3;
// Where not every mark can be shown, the pie keeps this share of the plot area's width
// as its radius, whatever the slices, so one slice more or less leaves it as it is.
constexpr double crowdedRadiusShare = 0.18;
// Where even then not every mark fits, the pie may give up this share of that radius, in
// these steps, for more marks.
constexpr double crowdedShrinkShare = 0.25;
constexpr double crowdedStep = 12;
// How many marks may find no place before the room counts as full: while sizes are
// compared, and for the one chosen. With thousands of slices the rest would only cost time.
constexpr std::size_t missesWhileComparing = 4;
constexpr std::size_t missesBeforeFull = 256;
// How many of the largest slices' marks tell how wide marks mostly are.
constexpr std::size_t typicalMarks = 64;
// The pie gives up at most this share of its radius for marks that show more of their
// labels, and only for clearly more: this share of the text more.
constexpr double labelsOverPieShare = 0.2;
constexpr double clearlyMoreText = 0.03;
// Between two boxes; where marks are crowded, they may stand closer.
constexpr double markGap = 2;
constexpr double crowdedMarkGaps[] = {2, 1};
// How long a leader may be, in radii of the pie and pixels: while the pie can still grow,
// a mark keeps near its slice; where not every mark fits, marks spread out further so
// that those of slices crowded together find room.
constexpr double nearLeaderRadii = 0.6;
constexpr double nearLeaderPixels = 24;
constexpr double farLeaderRadii = 2.5;
constexpr double farLeaderPixels = 60;
// Between the arrows' ends and the columns beside the pie, where not every mark fits: the
// more room, the more steeply the leaders of marks pushed far from their arrows may run
// without crossing, but the narrower the columns.
constexpr double crowdedLeaderRooms[] = {6, 20};

// The ways of placing crowded marks that are compared.
struct PlacingWay {
  bool leadersAlongArrows = true;
  bool rowsNearTwelveAndSix = true;
  bool leadersTurn = false;
  double rightColumnFrom = 360;
  void apply(MarkPlacementInput& placement) const {
    placement.rightColumnFrom = rightColumnFrom;
    placement.leadersAlongArrows = leadersAlongArrows;
    placement.rowsNearTwelveAndSix = rowsNearTwelveAndSix;
    placement.leadersTurn = leadersTurn;
  }
};
// The marks of the slices just left of twelve o'clock may go to the right of the pie, their
// leaders passing over its back: tried with the pie as low as it goes, whose room above
// lets those marks climb above their arrows. Leaders that carry their arrows on and turn,
// where the thinnest slices crowd; and straight leaders, parting from the left column at
// each of several places, since which of those slices find room on either side depends
// on how many crowd there and where.
constexpr PlacingWay placingWays[] = {{true, true, false},
                                      {false, true, false},
                                      {true, false, false},
                                      {false, false, false},
                                      {true, false, true, 340}};
constexpr double rightColumnSplits[] = {338, 341, 345, 350};

// A crowded layout compared: where the pie is, how its marks are placed, and how many of
// them find a place when giving up early.
struct CrowdedCandidate {
  PieGeometry pie;
  PlacingWay way;
  double markGap = 0;
  double leaderRoom = 0;
  double columnReach = 0;
  std::size_t placed = 0;
  void apply(MarkPlacementInput& placement) const {
    placement.pie = pie;
    placement.longestLeader = farLeaderRadii * pie.radiusX + farLeaderPixels;
    way.apply(placement);
    placement.markGap = markGap;
    placement.leaderRoom = leaderRoom;
    placement.columnReach = columnReach;
  }
};

// The few that place the most, the first found first among those that place as many.
struct CrowdedCandidates {
  std::array<CrowdedCandidate, 3> best{};
  std::size_t kept = 0;
  void offer(const CrowdedCandidate& candidate) {
    const auto end = best.begin() + static_cast<std::ptrdiff_t>(kept);
    auto at = std::find_if(best.begin(), end, [&](const CrowdedCandidate& other) {
      return candidate.placed > other.placed;
    });
    if (at == best.end()) return;
    if (kept < best.size()) ++kept;
    std::move_backward(at, best.begin() + static_cast<std::ptrdiff_t>(kept) - 1,
                       best.begin() + static_cast<std::ptrdiff_t>(kept));
    *at = candidate;
  }
};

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

// The marks' order of precedence: the largest slices first, ties in series order. A slice
// with nothing to show gets no mark.
std::vector<std::size_t> markOrder(std::span<const double> values,
                                   const std::vector<SliceSpan>& spans) {
  std::vector<std::size_t> order;
  order.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (spans[i].sweep > 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
  return order;
}

// The median width of the marks of the largest slices, those that may find a place.
double typicalMarkWidth(const ChartLayoutInput& input, std::span<const std::size_t> order) {
  std::vector<double> widths;
  for (std::size_t i = 0; i < std::min(order.size(), typicalMarks); ++i)
    widths.push_back(input.markSizes[order[i]].width());
  if (widths.empty()) return 0;
  const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
  std::nth_element(widths.begin(), middle, widths.end());
  return *middle;
}

std::vector<DrawnPiece> drawnPieces(const std::vector<SliceSpan>& spans, const PieGeometry& pie,
                                    double devicePixelRatio) {
  std::vector<DrawnPiece> pieces;
  std::size_t runFirst = 0;
  auto closeRun = [&](std::size_t last) {
    if (!pieces.empty() && !pieces.back().outlined) pieces.back().slice = (runFirst + last) / 2;
  };
  std::size_t lastThin = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const SliceSpan& span = spans[i];
    if (span.sweep <= 0) continue;
    const double rimLength = radians(span.sweep) * pie.rimSpeed(span.middle());
    if (rimLength >= outlinedRimPixels) {
      closeRun(lastThin);
      pieces.push_back({span, i, true});
      continue;
    }
    DrawnPiece* run = pieces.empty() || pieces.back().outlined ? nullptr : &pieces.back();
    if (run && radians(run->span.sweep) * pie.rimSpeed(run->span.middle()) * devicePixelRatio <
                   thinRunDevicePixels) {
      run->span.sweep = span.end() - run->span.start;
    } else {
      closeRun(lastThin);
      runFirst = i;
      pieces.push_back({span, i, false});
    }
    lastThin = i;
  }
  closeRun(lastThin);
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

// The largest pie and where its marks go: the pie from its largest size down, centred or
// as high or as low as the room allows, until every mark finds a place; where none does,
// the pie at its crowded size with the marks of the largest slices that fit.
ChartLayout layOutChart(const ChartLayoutInput& input) {
  ChartLayout layout;
  layout.spans = sliceSpans(input.values);
  const std::vector<std::size_t> order = markOrder(input.values, layout.spans);

  const QRectF& plot = input.plotArea;
  const QRectF& markArea = input.markArea;
  const double reach = 0.5 + markArrowLength;  // of the arrows, beyond the rim
  const Band besideBand = freeBand(markArea.top(), markArea.bottom(), markArea.left(),
                                   markArea.right(), input.obstacles);
  MarkPlacementInput placement;
  placement.spans = layout.spans;
  placement.values = input.values;
  placement.markSizes = input.markSizes;
  placement.markMinWidths = input.markMinWidths;
  placement.area = markArea;
  placement.slotsTop = besideBand.top;
  placement.obstacles = input.obstacles;

  auto pieAt = [&](double radius, double centreY) {
    PieGeometry pie;
    pie.radiusX = radius;
    pie.radiusY = radius * pieTilt;
    pie.depth = input.depth;
    // Whole pixels plus a half put the side wall's straight edges on pixel centres, where
    // a 1-pixel line is sharp.
    pie.centre = QPointF(std::floor(plot.center().x()) + 0.5, std::floor(centreY) + 0.5);
    return pie;
  };
  auto bandFor = [&](double radius) {
    return freeBand(plot.top(), plot.bottom(), plot.center().x() - radius - reach,
                    plot.center().x() + radius + reach, input.obstacles);
  };
  auto slack = [&](double radius, const Band& band) {
    return band.height() - 2 * reach - 2 * radius * pieTilt - input.depth;
  };

  const double widest = std::floor(plot.width() / 2);
  const double tallest =
      std::floor((bandFor(widest).height() - 2 * reach - input.depth) / (2 * pieTilt));
  const double largest = std::max(0.0, std::min(widest, tallest));
  const double crowded = std::min(largest, std::floor(crowdedRadiusShare * plot.width()));

  // More marks than the room around the pie could hold at best: no size fits them all.
  double height = 1;
  double narrowest = markArea.width();
  for (std::size_t i = 0; i < input.markSizes.size(); ++i) {
    height = std::max(height, input.markSizes[i].height());
    narrowest = std::min(narrowest, input.markMinWidths.empty() ? input.markSizes[i].width()
                                                                : input.markMinWidths[i]);
  }
  placement.markHeight = height;
  // Marks mostly this wide may stand beside the chart's child controls.
  const double markReach = typicalMarkWidth(input, order);
  placement.columnReach = markReach;
  const double beside =
      std::max(0.0, (markArea.bottom() - besideBand.top + markGap) / (height + markGap));
  const double aboveAndBelow =
      std::max(0.0, markArea.width() / (std::max(1.0, narrowest) + markGap));
  const bool mayAllFit = static_cast<double>(order.size()) <= 2 * (beside + aboveAndBelow);

  // The first size at which every mark fits, unless a slightly smaller pie lets the marks
  // show clearly more of their labels.
  bool allPlaced = false;
  double bestText = 0;
  double smallestTried = crowded;
  std::vector<MarkPlacement> bestMarks;
  PieGeometry bestPie;
  for (double radius = largest; mayAllFit && radius > smallestTried; radius -= radiusStep) {
    const Band band = bandFor(radius);
    const double room = slack(radius, band);
    if (room < 0) continue;
    const double centred = band.top + reach + radius * pieTilt;
    for (double offset : {room / 2, 0.0, room}) {
      placement.pie = pieAt(radius, centred + offset);
      placement.longestLeader = nearLeaderRadii * radius + nearLeaderPixels;
      // Marks level with their arrows' ends first; where slices crowd, leaders that carry
      // their arrows on.
      placement.leadersAlongArrows = false;
      if (placeMarks(placement, order, 0, layout.marks) != order.size()) {
        placement.leadersAlongArrows = true;
        if (placeMarks(placement, order, 0, layout.marks) != order.size()) continue;
      }
      double text = 0;
      for (const MarkPlacement& mark : layout.marks) text += mark.box.width();
      if (!allPlaced) smallestTried = std::max(crowded, radius * (1 - labelsOverPieShare));
      if (!allPlaced || text > bestText * (1 + clearlyMoreText)) {
        bestText = text;
        bestMarks = layout.marks;
        bestPie = placement.pie;
      }
      allPlaced = true;
      break;
    }
  }
  if (allPlaced) {
    layout.marks = std::move(bestMarks);
    placement.pie = bestPie;
  }
  if (!allPlaced) {
    // The pie at the crowded size or somewhat smaller, centred, as high or as low as the
    // room allows: the one that shows the most marks, the largest slices' first, strictly.
    // The sizes, places and ways are compared giving up early; the best few again with
    // closer marks and more room for the leaders; and the best of all laid out in full.
    placement.rowsKeepToThePie = true;
    CrowdedCandidates candidates;
    auto count = [&](const PlacingWay& way) {
      way.apply(placement);
      candidates.offer({placement.pie, way, placement.markGap, placement.leaderRoom,
                        placement.columnReach,
                        countPlacedMarks(placement, order, missesWhileComparing, layout.marks)});
    };
    for (double radius = crowded; radius >= crowded * (1 - crowdedShrinkShare);
         radius -= crowdedStep) {
      const Band band = bandFor(radius);
      const double room = std::max(0.0, slack(radius, band));
      const double highest = band.top + reach + radius * pieTilt;
      for (double offset : {room / 2, room, 0.0}) {
        placement.pie = pieAt(radius, highest + offset);
        placement.longestLeader = farLeaderRadii * radius + farLeaderPixels;
        for (const PlacingWay& way : placingWays)
          if (!way.leadersTurn || offset == room) count(way);
        if (offset == room)
          for (double split : rightColumnSplits) count({false, false, false, split});
      }
    }
    CrowdedCandidate best = candidates.best.front();
    for (std::size_t c = 0; c < candidates.kept; ++c) {
      const CrowdedCandidate& counted = candidates.best[c];
      CrowdedCandidate variant = counted;
      for (double columnReach : {markReach, 0.0})
        for (double gap : crowdedMarkGaps)
          for (double leaderRoom : crowdedLeaderRooms) {
            if (columnReach == counted.columnReach && gap == counted.markGap &&
                leaderRoom == counted.leaderRoom)
              continue;
            variant.columnReach = columnReach;
            variant.markGap = gap;
            variant.leaderRoom = leaderRoom;
            variant.apply(placement);
            variant.placed = countPlacedMarks(placement, order, missesWhileComparing, layout.marks);
            if (variant.placed > best.placed) best = variant;
          }
    }
    best.apply(placement);
    placeMarks(placement, order, missesBeforeFull, layout.marks);
  }
  layout.pie = placement.pie;
  layout.marks.resize(layout.spans.size());
  for (std::size_t i = 0; i < layout.marks.size(); ++i) {
    MarkPlacement& mark = layout.marks[i];
    layOutArrow(layout.pie, mark.shown ? mark.arrowAngle : layout.spans[i].middle(), mark);
  }
  for (std::size_t i = 0; i < layout.marks.size(); ++i)
    if (layout.marks[i].shown) layout.shownMarks.push_back(i);
  layout.pieces = drawnPieces(layout.spans, layout.pie, input.devicePixelRatio);
  return layout;
}

}  // namespace tallyrix::platform
