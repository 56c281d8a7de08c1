// SPDX-License-Identifier: MIT
// The share count / total × 100 and its text worked out exactly in integers, as the
// reference the share's floating-point figure and text are checked against by the share
// test, the share fuzzer and the census. Plain C++ on 32-bit digits: it builds and gives
// the same answers on every machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallyrix::testing {

// A natural number of any size in 32-bit digits, least significant first: only what the
// exact figures below need.
class Natural {
 public:
  Natural(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) digits_.push_back(static_cast<std::uint32_t>(value));
  }

  // The value, which must be below 2^64.
  std::uint64_t toUint64() const {
    std::uint64_t value = 0;
    for (std::size_t i = digits_.size(); i-- > 0;) value = (value << 32) | digits_[i];
    return value;
  }

  friend Natural operator*(const Natural& a, const Natural& b) {
    Natural product;
    product.digits_.assign(a.digits_.size() + b.digits_.size(), 0);
    for (std::size_t i = 0; i < a.digits_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.digits_.size(); ++j) {
        const std::uint64_t sum =
            std::uint64_t{a.digits_[i]} * b.digits_[j] + product.digits_[i + j] + carry;
        product.digits_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      product.digits_[i + b.digits_.size()] = static_cast<std::uint32_t>(carry);
    }
    product.trim();
    return product;
  }

  // a - b, for a >= b.
  friend Natural operator-(const Natural& a, const Natural& b) {
    Natural difference = a;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < difference.digits_.size(); ++i) {
      std::int64_t digit = std::int64_t{difference.digits_[i]} - borrow -
                           (i < b.digits_.size() ? std::int64_t{b.digits_[i]} : 0);
      borrow = digit < 0 ? 1 : 0;
      difference.digits_[i] = static_cast<std::uint32_t>(digit + (borrow << 32));
    }
    difference.trim();
    return difference;
  }

  friend Natural operator<<(const Natural& a, int bits) {
    if (a.digits_.empty()) return a;
    Natural shifted;
    shifted.digits_.assign(static_cast<std::size_t>(bits / 32), 0);
    std::uint32_t carry = 0;
    for (const std::uint32_t digit : a.digits_) {
      const std::uint64_t wide = std::uint64_t{digit} << (bits % 32);
      shifted.digits_.push_back(static_cast<std::uint32_t>(wide) | carry);
      carry = static_cast<std::uint32_t>(wide >> 32);
    }
    shifted.digits_.push_back(carry);
    shifted.trim();
    return shifted;
  }

  friend Natural operator>>(const Natural& a, int bits) {
    const auto skipped = static_cast<std::size_t>(bits / 32);
    Natural shifted;
    for (std::size_t i = skipped; i < a.digits_.size(); ++i) {
      const std::uint64_t pair =
          a.digits_[i] | (i + 1 < a.digits_.size() ? std::uint64_t{a.digits_[i + 1]} << 32 : 0);
      shifted.digits_.push_back(static_cast<std::uint32_t>(pair >> (bits % 32)));
    }
    shifted.trim();
    return shifted;
  }

  friend bool operator==(const Natural& a, const Natural& b) = default;
  friend std::strong_ordering operator<=>(const Natural& a, const Natural& b) {
    if (a.digits_.size() != b.digits_.size()) return a.digits_.size() <=> b.digits_.size();
    return std::lexicographical_compare_three_way(a.digits_.rbegin(), a.digits_.rend(),
                                                  b.digits_.rbegin(), b.digits_.rend());
  }

 private:
  void trim() {
    while (!digits_.empty() && digits_.back() == 0) digits_.pop_back();
  }
  std::vector<std::uint32_t> digits_;
};

// The share in hundredths of a percent, rounded half up.
inline std::int64_t exactShareHundredths(std::int64_t count, std::int64_t total) {
  return (20000 * count + total) / (2 * total);
}

// Whether the exact share lies half-way between two hundredths.
inline bool exactShareIsTie(std::int64_t count, std::int64_t total) {
  return (20000 * count + total) % (2 * total) == 0;
}

inline std::string hundredthsText(std::int64_t hundredths) {
  std::string fraction = std::to_string(hundredths % 100);
  if (fraction.size() < 2) fraction.insert(0, "0");
  return std::to_string(hundredths / 100) + "." + fraction;
}

// A positive finite double as significand × 2^exponent, the significand a 53-bit integer.
struct BinaryValue {
  std::uint64_t significand;
  int exponent;
};

inline BinaryValue binaryValueOf(double value) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// -1, 0 or 1 as `value` is below, at or above the tie (2 × hundredths - 1) / 200 percent,
// which lies half a hundredth below `hundredths`. Shares are below 2^53, so the exponent
// is negative.
inline int compareWithTieBelow(double value, std::int64_t hundredths) {
  const BinaryValue binary = binaryValueOf(value);
  const Natural left = Natural(binary.significand) * 200;
  const Natural right = Natural(static_cast<std::uint64_t>(2 * hundredths - 1)) << -binary.exponent;
  return left < right ? -1 : (left > right ? 1 : 0);
}

// Whether `value` is within one unit in its last place of count / total × 100.
inline bool withinOneUlpOfExact(double value, std::int64_t count, std::int64_t total) {
  const BinaryValue binary = binaryValueOf(value);
  const Natural scaled = Natural(binary.significand) * static_cast<std::uint64_t>(total);
  const Natural exact = Natural(static_cast<std::uint64_t>(100 * count)) << -binary.exponent;
  const Natural difference = scaled > exact ? scaled - exact : exact - scaled;
  return difference <= Natural(static_cast<std::uint64_t>(total));
}

// The text of `percent` (0 to 100) from its exact binary value: rounded to 17 places (16
// from 16 on), ties to even, then to two with halves up.
inline std::string exactTextOf(double percent) {
  const BinaryValue binary = binaryValueOf(percent);
  const int shift = -binary.exponent;  // percent = significand / 2^shift, shift > 0
  const int places = percent < 16 ? 17 : 16;
  std::uint64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const Natural scaled = Natural(binary.significand) * scale;
  const Natural whole = scaled >> shift;
  const Natural rest = scaled - (whole << shift);
  const Natural half = Natural(1) << (shift - 1);
  std::uint64_t digits = whole.toUint64();  // below 100 × 10^17, so below 2^64
  if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;

  const std::uint64_t cut = scale / 100;
  std::uint64_t hundredths = digits / cut;
  if ((digits % cut) / (cut / 10) >= 5) ++hundredths;
  return hundredthsText(static_cast<std::int64_t>(hundredths));
}

// What the program's text may be for the share: the exact figure, or, for an exact tie
// whose double falls below it, the figure one hundredth lower (the program rounds the
// binary value, not the rational it stands for).
enum class ShareVerdict { Exact, TieRoundedDown, Wrong };

inline ShareVerdict judgeShareText(std::int64_t count, std::int64_t total, double percent,
                                   const std::string& text) {
  const std::int64_t hundredths = exactShareHundredths(count, total);
  if (text == hundredthsText(hundredths)) return ShareVerdict::Exact;
  if (exactShareIsTie(count, total) && compareWithTieBelow(percent, hundredths) < 0 &&
      text == hundredthsText(hundredths - 1)) {
    return ShareVerdict::TieRoundedDown;
  }
  return ShareVerdict::Wrong;
}

}  // namespace tallyrix::testing
