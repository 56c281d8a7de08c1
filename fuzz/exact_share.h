// The share count / total × 100 worked out exactly in integers, for checking the program's
// floating-point figure and text against it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace tallyrix::fuzz {

__extension__ typedef __int128 ExactInt;

// The share in hundredths of a percent, rounded half up.
inline std::int64_t exactShareHundredths(std::int64_t count, std::int64_t total) {
  return static_cast<std::int64_t>((ExactInt{20000} * count + total) / (ExactInt{2} * total));
}

// Whether the exact share lies half-way between two hundredths.
inline bool exactShareIsTie(std::int64_t count, std::int64_t total) {
  return (ExactInt{20000} * count + total) % (ExactInt{2} * total) == 0;
}

inline std::string hundredthsText(std::int64_t hundredths) {
  std::string fraction = std::to_string(hundredths % 100);
  if (fraction.size() < 2) fraction.insert(0, "0");
  return std::to_string(hundredths / 100) + "." + fraction;
}

// A positive finite double as significand × 2^exponent, the significand a 53-bit integer.
struct BinaryValue {
  std::int64_t significand;
  int exponent;
};

inline BinaryValue binaryValueOf(double value) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  return {static_cast<std::int64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// -1, 0 or 1 as `value` is below, at or above the tie (2 × hundredths - 1) / 200 percent,
// which lies half a hundredth below `hundredths`. Shares are below 2^53, so the exponent
// is negative.
inline int compareWithTieBelow(double value, std::int64_t hundredths) {
  const BinaryValue binary = binaryValueOf(value);
  const ExactInt left = ExactInt{binary.significand} * 200;
  const ExactInt right = (ExactInt{2} * hundredths - 1) << -binary.exponent;
  return left < right ? -1 : (left > right ? 1 : 0);
}

// Whether `value` is within one unit in its last place of count / total × 100.
inline bool withinOneUlpOfExact(double value, std::int64_t count, std::int64_t total) {
  const BinaryValue binary = binaryValueOf(value);
  const ExactInt scaled = ExactInt{binary.significand} * total;
  const ExactInt exact = (ExactInt{100} * count) << -binary.exponent;
  const ExactInt difference = scaled > exact ? scaled - exact : exact - scaled;
  return difference <= ExactInt{total};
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

}  // namespace tallyrix::fuzz
