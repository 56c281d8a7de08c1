// SPDX-License-Identifier: MIT
// The share text of a slice: the extended-precision share, then the two decimal roundings.
#include "stats/share_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/exact_share.h"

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

// Independent references for each step: the x87 unit itself for the share, where this
// machine has it, and exact decimal arithmetic on integers for the text.
std::optional<double> x87Share(std::int64_t count, std::int64_t total) {
  if constexpr (std::numeric_limits<long double>::digits != 64) return std::nullopt;
  const volatile long double quotient =
      static_cast<long double>(count) / static_cast<long double>(total);
  const volatile long double product = quotient * 100.0L;
  return static_cast<double>(product);
}

TEST(ShareText, AgreesWithTheX87UnitAndExactDecimals) {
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
      const double share = sharePercent(count, total);
      const std::optional<double> x87 = x87Share(count, total);
      if (x87 && *x87 != share) {
        ++mismatches;
        ADD_FAILURE() << count << "/" << total << ": " << share << " but the x87 unit gives "
                      << *x87;
      }
      if (shareText(share) != testing::exactTextOf(share)) {
        ++mismatches;
        ADD_FAILURE() << count << "/" << total << ": " << shareText(share) << " but "
                      << testing::exactTextOf(share);
      }
      if (count > total - step) break;
    }
  }
}

// A tree can hold more files than a 32-bit count; every 64-bit count is still exact in
// extended precision.
TEST(ShareText, AgreesWithTheX87UnitBeyond32Bits) {
  const std::int64_t totals[] = {std::int64_t{1} << 31, 3000000007, (std::int64_t{1} << 53) + 1,
                                 std::numeric_limits<std::int64_t>::max()};
  for (const std::int64_t total : totals) {
    for (const std::int64_t count :
         {std::int64_t{1}, std::int64_t{3}, total / 3, total / 8 + 1, total - 1, total}) {
      const double share = sharePercent(count, total);
      const std::optional<double> x87 = x87Share(count, total);
      if (x87) {
        EXPECT_EQ(share, *x87) << count << "/" << total;
      }
      EXPECT_EQ(shareText(share), testing::exactTextOf(share)) << count << "/" << total;
    }
  }
}

TEST(ShareText, RefusesAShareOfNothing) {
  EXPECT_THROW(sharePercent(0, 5), std::invalid_argument);
  EXPECT_THROW(sharePercent(6, 5), std::invalid_argument);
}

}  // namespace
}  // namespace tallyrix::stats
