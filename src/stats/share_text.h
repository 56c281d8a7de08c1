// SPDX-License-Identifier: MIT
// A slice's share of the folder, in percent, as the text its label shows: two decimals,
// halves rounded up, "." as the decimal point whatever the locale.
#pragma once

#include <cstdint>
#include <string>

namespace tallyrix::stats {

// The share count / total × 100, computed in extended precision and rounded to a
// double. Requires 0 < count <= total. A folder's counts are 32-bit; a tree's may not be,
// and every 64-bit count is exact in extended precision too.
double sharePercent(std::int64_t count, std::int64_t total);

// `percent` (0 to 100) as text: first rounded to 17 decimal places (16 from 16 on), ties
// to even, then to two decimals with halves rounded up. 3.125 gives "3.13"; the double
// nearest 0.075, just below it, gives "0.08".
std::string shareText(double percent);

}  // namespace tallyrix::stats
