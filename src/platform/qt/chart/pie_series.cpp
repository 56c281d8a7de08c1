// SPDX-License-Identifier: MIT
#include "platform/qt/chart/pie_series.h"

#include <algorithm>

#include "platform/qt/chart/chart.h"

namespace tallyrix::platform {

namespace {

// Growing all three lists before changing any keeps them the same length even when memory
// runs out half-way through adding a slice.
template <typename T>
void makeRoomForOne(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(16, 2 * list.size()));
}

}  // namespace

void TPieSeries::clear() {
  values_.clear();
  labels_.clear();
  colours_.clear();
  chart_.seriesChanged();
}

void TPieSeries::addSlice(double value, std::string_view label, stats::SliceColour colour) {
  std::string text(label);
  makeRoomForOne(values_);
  makeRoomForOne(labels_);
  makeRoomForOne(colours_);
  values_.push_back(value);
  labels_.push_back(std::move(text));
  colours_.push_back(colour);
  chart_.seriesChanged();
}

}  // namespace tallyrix::platform
