// SPDX-License-Identifier: MIT
#include "stats/share_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace tallyrix::stats {

namespace {

// A share shows as extended precision works it out: the quotient and its product with 100
// each rounded to a 64-bit significand, then the result rounded to a double. Those extra
// bits decide the last digit of a share that lands near a half: in plain doubles 23 of 160
// falls short of 14.375 and would show 14.37, not 14.38. Not every machine has such a
// type, and emulators differ in it, so the steps are done here on integers held in two
// 64-bit halves: every machine, and every emulator, gives the same figure.
struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

int bitLength(Wide value) {
  return value.high != 0 ? 128 - std::countl_zero(value.high) : 64 - std::countl_zero(value.low);
}

Wide shiftedLeft(Wide value, int bits) {  // 0 <= bits < 128
  if (bits == 0) return value;
  if (bits >= 64) return {value.low << (bits - 64), 0};
  return {(value.high << bits) | (value.low >> (64 - bits)), value.low << bits};
}

Wide shiftedRight(Wide value, int bits) {  // 0 <= bits < 128
  if (bits == 0) return value;
  if (bits >= 64) return {0, value.high >> (bits - 64)};
  return {value.high >> bits, (value.low >> bits) | (value.high << (64 - bits))};
}

bool bitAt(Wide value, int position) {  // 0 <= position < 128
  return ((position >= 64 ? value.high >> (position - 64) : value.low >> position) & 1) != 0;
}

// Whether any of the bits below `position` (0 < position <= 128) is set.
bool anyBitBelow(Wide value, int position) {
  if (position >= 64) {
    return value.low != 0 ||
           (position > 64 && (value.high & (~std::uint64_t{0} >> (128 - position))) != 0);
  }
  return (value.low & (~std::uint64_t{0} >> (64 - position))) != 0;
}

Wide plusOne(Wide value) {
  return {value.high + (value.low == ~std::uint64_t{0} ? 1 : 0), value.low + 1};
}

// value × factor, for a product below 2^128.
Wide times(std::uint64_t value, std::uint32_t factor) {
  const std::uint64_t lowPart = (value & 0xffffffffu) * factor;
  const std::uint64_t highPart = (value >> 32) * factor + (lowPart >> 32);
  return {highPart >> 32, (highPart << 32) | (lowPart & 0xffffffffu)};
}

// value ÷ divisor, a bit at a time: the divisor is a file count, below 2^63, so the
// remainder doubled still fits 64 bits. Sets `inexact` when there is a remainder.
Wide dividedBy(Wide value, std::uint64_t divisor, bool& inexact) {
  Wide quotient;
  std::uint64_t remainder = 0;
  for (int position = 127; position >= 0; --position) {
    remainder = (remainder << 1) | (bitAt(value, position) ? 1 : 0);
    if (remainder >= divisor) {
      remainder -= divisor;
      (position >= 64 ? quotient.high : quotient.low) |= std::uint64_t{1} << (position % 64);
    }
  }
  inexact = remainder != 0;
  return quotient;
}

// Rounds significand × 2^exponent to `bits` (at most 64) significant bits, ties to even.
std::uint64_t roundToBits(Wide significand, int& exponent, int bits) {
  const int excess = bitLength(significand) - bits;
  if (excess <= 0) return significand.low;
  Wide kept = shiftedRight(significand, excess);
  const bool half = bitAt(significand, excess - 1);
  if (half && (anyBitBelow(significand, excess - 1) || bitAt(kept, 0))) kept = plusOne(kept);
  exponent += excess;
  if (bitLength(kept) > bits) {  // rounding carried into a new bit
    kept = shiftedRight(kept, 1);
    ++exponent;
  }
  return kept.low;
}

}  // namespace

double sharePercent(std::int64_t count, std::int64_t total) {
  if (count <= 0 || total < count) throw std::invalid_argument("a share needs 0 < count <= total");
  // The quotient to 65 significant bits and a sticky remainder, then rounded to 64.
  const Wide numerator{0, static_cast<std::uint64_t>(count)};
  const auto denominator = static_cast<std::uint64_t>(total);
  const int shift = 65 + (64 - std::countl_zero(denominator)) - bitLength(numerator);
  bool inexact = false;
  Wide significand = dividedBy(shiftedLeft(numerator, shift), denominator, inexact);
  int exponent = -shift;
  // A remainder below the last bit kept only breaks what would otherwise be a tie.
  significand = shiftedLeft(significand, 1);
  significand.low |= inexact ? 1 : 0;
  --exponent;
  const std::uint64_t quotient = roundToBits(significand, exponent, 64);
  const std::uint64_t product = roundToBits(times(quotient, 100), exponent, 64);
  const std::uint64_t share =
      roundToBits(Wide{0, product}, exponent, std::numeric_limits<double>::digits);
  return std::ldexp(static_cast<double>(share), exponent);
}

std::string shareText(double percent) {
  // std::to_chars rounds the exact binary value, ties to even.
  char digits[64];
  const int places = percent < 16.0 ? 17 : 16;
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, percent, std::chars_format::fixed, places);
  if (error != std::errc()) throw std::runtime_error("a share could not be formatted");
  const std::string_view exact(digits, static_cast<std::size_t>(end - digits));

  const std::size_t point = exact.find('.');
  std::string text(exact.substr(0, point + 3));  // integer part, ".", two decimals
  if (exact[point + 3] >= '5') {
    // Add one unit in the last place, carrying leftwards over "9"s and the point.
    std::size_t at = text.size();
    for (;;) {
      if (at == 0) {
        text.insert(text.begin(), '1');
        break;
      }
      char& digit = text[--at];
      if (digit == '.') continue;
      if (digit != '9') {
        ++digit;
        break;
      }
      digit = '0';
    }
  }
  return text;
}

}  // namespace tallyrix::stats
