// SPDX-License-Identifier: MIT
#include "stats/byte_total.h"

#include <algorithm>

namespace tallyrix::stats {

std::string ByteTotal::text() const {
  // Divided by 10^9 again and again, 32 bits at a time, so that no step needs more than
  // 64-bit arithmetic.
  constexpr std::uint32_t base = 1'000'000'000;
  std::uint32_t parts[4] = {
      static_cast<std::uint32_t>(high_ >> 32), static_cast<std::uint32_t>(high_),
      static_cast<std::uint32_t>(low_ >> 32), static_cast<std::uint32_t>(low_)};
  std::string digits;
  for (;;) {
    std::uint64_t remainder = 0;
    bool zero = true;
    for (std::uint32_t& part : parts) {
      const std::uint64_t value = (remainder << 32) | part;
      part = static_cast<std::uint32_t>(value / base);
      remainder = value % base;
      zero = zero && part == 0;
    }
    for (int i = 0; i < 9; ++i) {
      digits.push_back(static_cast<char>('0' + remainder % 10));
      remainder /= 10;
      if (zero && remainder == 0) break;
    }
    if (zero) break;
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace tallyrix::stats
