// SPDX-License-Identifier: MIT
#include "platform/qt/chart/leader_anchors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallyrix::platform {

namespace {

// An arrow keeps off the slice's own edges, which it would share with the slices beside.
constexpr double edgeShare = 0.25;

}  // namespace

LeaderAnchors::Start LeaderAnchors::find(const SliceSpan& span) const {
  const double middle = span.middle();
  const double low = span.start + edgeShare * span.sweep;
  const double high = span.end() - edgeShare * span.sweep;
  const double speed = pie_.rimSpeed(middle);
  const double gap = speed > 0 ? arrowStartGap / speed * 180.0 / std::numbers::pi : 360.0;
  // The arrows started near the slice, a full turn away too where it lies by twelve o'clock.
  std::vector<double> near;
  for (double turn : {-360.0, 0.0, 360.0}) {
    const auto first = std::lower_bound(taken_.begin(), taken_.end(), low - gap - turn);
    for (auto it = first; it != taken_.end() && *it + turn <= high + gap; ++it)
      near.push_back(*it + turn);
  }
  auto isFree = [&](double angle) {
    return std::none_of(near.begin(), near.end(),
                        [&](double taken) { return std::abs(angle - taken) < gap * (1 - 1e-9); });
  };
  if (isFree(middle)) return {middle, true};
  auto clearance = [&](double angle) {
    double nearest = 360;
    for (double taken : near) nearest = std::min(nearest, std::abs(angle - taken));
    return nearest;
  };
  // The nearest free angle to the middle lies at the end of a stretch kept by another arrow,
  // or at an end of the slice's own room.
  std::optional<double> best;
  auto consider = [&](double angle) {
    if (angle < low || angle > high || !isFree(angle)) return;
    if (!best || std::abs(angle - middle) < std::abs(*best - middle)) best = angle;
  };
  consider(low);
  consider(high);
  for (double taken : near) {
    consider(taken - gap);
    consider(taken + gap);
  }
  if (best) return {*best, true};
  // Too thin to start apart from them all: where it keeps farthest from the nearest, the
  // middle of the widest stretch between arrows or slice ends.
  std::vector<double> ends{low, high};
  for (double taken : near)
    if (taken > low && taken < high) ends.push_back(taken);
  std::sort(ends.begin(), ends.end());
  double farthest = middle;
  for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
    const double candidate = (ends[i] + ends[i + 1]) / 2;
    if (clearance(candidate) > clearance(farthest)) farthest = candidate;
  }
  for (double end : {low, high})
    if (clearance(end) > clearance(farthest)) farthest = end;
  return {farthest, false};
}

void LeaderAnchors::add(double clockDegrees) {
  taken_.insert(std::upper_bound(taken_.begin(), taken_.end(), clockDegrees), clockDegrees);
}

}  // namespace tallyrix::platform
