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

// The share is specified as the x87 unit computes it: the quotient and the product each
// rounded to a 64-bit significand, then the result to a double. Done here on integers,
// so that every machine, and every emulator, gives the same figure.
__extension__ typedef unsigned __int128 Wide;

int bitLength(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// Rounds significand × 2^exponent to `bits` significant bits, ties to even.
void roundToBits(Wide& significand, int& exponent, int bits) {
  const int excess = bitLength(significand) - bits;
  if (excess <= 0) return;
  const Wide kept = significand >> excess;
  const Wide rest = significand - (kept << excess);
  const Wide half = Wide{1} << (excess - 1);
  significand = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
  exponent += excess;
  if (bitLength(significand) > bits) {  // rounding carried into a new bit
    significand >>= 1;
    ++exponent;
  }
}

}  // namespace

double sharePercent(std::int64_t count, std::int64_t total) {
  if (count <= 0 || total < count) throw std::invalid_argument("a share needs 0 < count <= total");
  // The quotient to 65 significant bits and a sticky remainder, then rounded to 64.
  const auto numerator = static_cast<Wide>(count);
  const auto denominator = static_cast<Wide>(total);
  const int shift = 65 + bitLength(denominator) - bitLength(numerator);
  Wide significand = (numerator << shift) / denominator;
  const bool inexact = (numerator << shift) % denominator != 0;
  int exponent = -shift;
  // A remainder below the last bit kept only breaks what would otherwise be a tie.
  significand = (significand << 1) | (inexact ? 1 : 0);
  --exponent;
  roundToBits(significand, exponent, 64);
  significand *= 100;
  roundToBits(significand, exponent, 64);
  roundToBits(significand, exponent, std::numeric_limits<double>::digits);
  return std::ldexp(static_cast<double>(significand), exponent);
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
