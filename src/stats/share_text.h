// A slice's share of the folder, in percent, as the text its label shows: two decimals,
// halves rounded up, "." as the decimal point whatever the locale.
#pragma once

#include <cstdint>
#include <string>

namespace tallyrix::stats {

// The share count / total × 100, computed in extended precision and rounded to a
// double. Requires 0 < count <= total.
double sharePercent(std::int32_t count, std::int32_t total);

// `percent` (0 to 100) as text: first rounded to 17 decimal places (16 from 16 on), ties
// to even, then to two decimals with halves rounded up. 3.125 gives "3.13"; the double
// nearest 0.075, just below it, gives "0.08".
std::string shareText(double percent);

}  // namespace tallyrix::stats
