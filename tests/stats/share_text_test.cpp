// The share text of a slice: the extended-precision share, then the two decimal roundings.
#include "share_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace tallyrix::stats {
namespace {

TEST(ShareText, Cases) {
  struct Case {
    std::int32_t count;
    std::int32_t total;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1, 1, "100.00"},
      {3, 3, "100.00"},
      {2, 3, "66.67"},
      {1, 3, "33.33"},
      {1, 8, "12.50"},
      {5, 15, "33.33"},
      {1, 25000, "0.00"},
      {1, 4000, "0.03"},
      // exact halves round up, where "%.2f" would round to even
      {1, 32, "3.13"},
      {1, 160, "0.63"},
      {1, 800, "0.13"},
      {20, 128, "15.63"},
      // just below a half as a double: the rounding to 17 places lifts it to the half
      {3, 4000, "0.08"},
      {3997, 4000, "99.92"},
      // the quotient and product in double precision fall short of the half
      {23, 160, "14.38"},
      {41, 160, "25.63"},
      {51, 160, "31.88"},
      {97, 160, "60.63"},
      {46, 320, "14.38"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shareText(sharePercent(c.count, c.total)), c.text) << c.count << "/" << c.total;
  }
}

TEST(ShareText, CarriesAcrossWholeNumbers) {
  EXPECT_EQ(shareText(9.996), "10.00");
  EXPECT_EQ(shareText(99.996), "100.00");
  EXPECT_EQ(shareText(0.004), "0.00");
  EXPECT_EQ(shareText(0.005), "0.01");
}

// An independent model of the same computation on integers: each rounding of the x87
// unit, then of the conversion to double, then the exact decimal roundings.
__extension__ typedef unsigned __int128 u128;

int bitLength(u128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// Rounds significand × 2^exponent to `bits` significant bits, ties to even.
void roundToBits(u128& significand, int& exponent, int bits) {
  const int excess = bitLength(significand) - bits;
  if (excess <= 0) return;
  const u128 kept = significand >> excess;
  const u128 rest = significand - (kept << excess);
  const u128 half = u128{1} << (excess - 1);
  significand = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
  exponent += excess;
  if (bitLength(significand) > bits) {
    significand >>= 1;
    ++exponent;
  }
}

std::string referenceShareText(std::int32_t count, std::int32_t total) {
  // The quotient count / total to 64 bits: scale until its integer part has 64 bits.
  int shift = 64 + bitLength(static_cast<u128>(total)) - bitLength(static_cast<u128>(count));
  if ((static_cast<u128>(count) << shift) / static_cast<u128>(total) >= (u128{1} << 64)) --shift;
  u128 significand = (static_cast<u128>(count) << shift) / static_cast<u128>(total);
  const u128 remainder = (static_cast<u128>(count) << shift) % static_cast<u128>(total);
  int exponent = -shift;
  if (significand < (u128{1} << 63)) throw std::logic_error("quotient not normalised");
  const u128 twice = remainder * 2;
  if (twice > static_cast<u128>(total) ||
      (twice == static_cast<u128>(total) && (significand & 1))) {
    ++significand;
  }
  roundToBits(significand, exponent, 64);
  significand *= 100;
  roundToBits(significand, exponent, 64);
  roundToBits(significand, exponent, 53);

  // value = significand × 2^exponent, with exponent < 0 for every share.
  const bool below16 = (significand >> -exponent) < 16;
  const int places = below16 ? 17 : 16;
  u128 scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const u128 scaled = significand * scale;
  u128 digits = scaled >> -exponent;
  const u128 rest = scaled - (digits << -exponent);
  const u128 half = u128{1} << (-exponent - 1);
  if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;

  u128 cut = scale / 100;
  u128 hundredths = digits / cut;
  if ((digits % cut) / (cut / 10) >= 5) ++hundredths;
  const auto whole = static_cast<std::uint64_t>(hundredths / 100);
  const auto fraction = static_cast<unsigned>(hundredths % 100);
  return std::to_string(whole) + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction);
}

TEST(ShareText, AgreesWithAnExactModel) {
  std::vector<std::int32_t> totals;
  for (std::int32_t total = 1; total <= 700; ++total) totals.push_back(total);
  for (std::int32_t total :
       {999, 1024, 4000, 4096, 10000, 25000, 65535, 99999, 1000000, 16777217, 2147483647}) {
    totals.push_back(total);
  }
  int mismatches = 0;
  for (const std::int32_t total : totals) {
    const std::int32_t step = total <= 4096 ? 1 : total / 3001;
    for (std::int32_t count = 1; count <= total && mismatches < 10; count += step) {
      const std::string expected = referenceShareText(count, total);
      const std::string got = shareText(sharePercent(count, total));
      if (got != expected) {
        ++mismatches;
        ADD_FAILURE() << count << "/" << total << ": " << got << " but " << expected;
      }
      if (count > total - step) break;
    }
  }
}

}  // namespace
}  // namespace tallyrix::stats
