// SPDX-License-Identifier: MIT
// A sum of file sizes that never wraps: a tree of sparse files can claim far more than
// 2^64 bytes, so the sum is kept in two 64-bit limbs (exact to 2^128, which no count of
// 64-bit sizes reaches), the same on 32- and 64-bit builds.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace tallyrix::stats {

class ByteTotal {
 public:
  constexpr ByteTotal() = default;
  constexpr ByteTotal(std::uint64_t bytes) : low_(bytes) {}  // NOLINT: a size is a total
  constexpr ByteTotal(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  constexpr ByteTotal& operator+=(const ByteTotal& other) {
    const std::uint64_t low = low_ + other.low_;
    high_ += other.high_ + (low < low_ ? 1 : 0);
    low_ = low;
    return *this;
  }
  friend constexpr ByteTotal operator+(ByteTotal a, const ByteTotal& b) { return a += b; }
  // Takes away a part of the total: `other` must not be larger.
  constexpr ByteTotal& operator-=(const ByteTotal& other) {
    high_ -= other.high_ + (low_ < other.low_ ? 1 : 0);
    low_ -= other.low_;
    return *this;
  }
  constexpr bool operator==(const ByteTotal&) const = default;
  constexpr auto operator<=>(const ByteTotal&) const = default;

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }

  // In decimal digits, without leading zeros ("0" for none).
  std::string text() const;

 private:
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

}  // namespace tallyrix::stats
