// SPDX-License-Identifier: MIT
#include "platform/qt/chart/column_stacking.h"

#include <algorithm>
#include <cmath>

namespace tallyrix::platform {

namespace {

// A run of boxes that touch: they move together, their top at the mean of what each wants.
struct Cluster {
  std::size_t first = 0;
  std::size_t count = 0;
  double height = 0;        // of the run, gaps included
  double wantedTopSum = 0;  // sum over the boxes of (wanted top - offset in the run)
  double top = 0;
};

void placeWithin(Cluster& cluster, double top, double bottom) {
  const double mean = cluster.wantedTopSum / static_cast<double>(cluster.count);
  cluster.top = std::clamp(mean, top, std::max(top, bottom - cluster.height));
}

ColumnStack spreadEvenly(std::span<const double> heights, double top, double bottom) {
  ColumnStack stack;
  stack.spread = true;
  const std::size_t count = heights.size();
  const double tallest = *std::max_element(heights.begin(), heights.end());
  const double step =
      count > 1 ? std::max(0.0, bottom - top - tallest) / static_cast<double>(count - 1) : 0.0;
  // Rounding the tops to whole pixels may bring two boxes a pixel nearer.
  stack.overlap = std::max(0.0, tallest - std::floor(step));
  stack.crowded = stack.overlap > 0;
  stack.tops.reserve(count);
  for (std::size_t i = 0; i < count; ++i) stack.tops.push_back(top + step * static_cast<double>(i));
  return stack;
}

}  // namespace

ColumnStack stackInColumn(std::span<const double> wantedCentres, std::span<const double> heights,
                          double top, double bottom, double gap) {
  if (heights.empty()) return {};
  double needed = gap * static_cast<double>(heights.size() - 1);
  for (double height : heights) needed += height;
  if (needed > bottom - top) return spreadEvenly(heights, top, bottom);

  std::vector<Cluster> clusters;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    Cluster next{i, 1, heights[i], wantedCentres[i] - heights[i] / 2, 0};
    placeWithin(next, top, bottom);
    while (!clusters.empty() && clusters.back().top + clusters.back().height + gap > next.top) {
      Cluster& previous = clusters.back();
      const double offset = previous.height + gap;
      previous.wantedTopSum += next.wantedTopSum - offset * static_cast<double>(next.count);
      previous.count += next.count;
      previous.height += gap + next.height;
      next = previous;
      clusters.pop_back();
      placeWithin(next, top, bottom);
    }
    clusters.push_back(next);
  }

  ColumnStack stack;
  stack.tops.reserve(heights.size());
  for (const Cluster& cluster : clusters) {
    double y = cluster.top;
    for (std::size_t i = cluster.first; i < cluster.first + cluster.count; ++i) {
      stack.tops.push_back(y);
      y += heights[i] + gap;
    }
  }
  return stack;
}

}  // namespace tallyrix::platform
