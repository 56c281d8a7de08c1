#include "share_text.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace tallyrix::stats {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the share needs the x87 extended type (64-bit significand)");

double sharePercent(std::int32_t count, std::int32_t total) {
  // Kept in separate steps so that each is rounded to 64 bits, as the x87 unit does.
  const long double quotient = static_cast<long double>(count) / static_cast<long double>(total);
  const long double product = quotient * 100.0L;
  return static_cast<double>(product);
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
