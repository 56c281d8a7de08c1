// SPDX-License-Identifier: MIT
// One slice of a pie as the user reads it: its share, its label and its colour. The
// folder's pie, the census and the report all make their slices here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stats/ports/pie_series_operations.h"

namespace tallyrix::stats {

struct PieSlice {
  std::string share;  // "33.33"
  std::string label;  // "txt - 1 шт. - 33.33 %"
  SliceColour colour;
};

// The colour of the slice at `index`: 32768, then 50 more for each slice before it,
// wrapping like the 32-bit sum it is (red overflows into green from the seventh slice).
constexpr SliceColour sliceColour(std::size_t index) {
  return static_cast<SliceColour>(32768u + 50u * static_cast<SliceColour>(index));
}

// The slice at `index` for `count` entries under `key`, of `total` in all.
PieSlice pieSlice(std::string_view key, std::int64_t count, std::int64_t total, std::size_t index);

}  // namespace tallyrix::stats
