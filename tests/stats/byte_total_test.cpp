// SPDX-License-Identifier: MIT
// Sums of sizes past 2^64: the carry between the limbs, and the decimal text at the edges.
#include "stats/byte_total.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tallyrix::stats {
namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

TEST(ByteTotal, AddsPastTwoToTheSixtyFourAndPrintsEveryDigit) {
  const struct {
    ByteTotal total;
    const char* text;
  } cases[] = {
      {ByteTotal{}, "0"},
      {ByteTotal{7}, "7"},
      {ByteTotal{1'000'000'000}, "1000000000"},
      {ByteTotal{most}, "18446744073709551615"},
      {ByteTotal{most} + ByteTotal{1}, "18446744073709551616"},
      {ByteTotal{most} + ByteTotal{most}, "36893488147419103230"},
      {ByteTotal{1, 0} + ByteTotal{1, most} + ByteTotal{1}, "55340232221128654848"},
      {ByteTotal{most, most}, "340282366920938463463374607431768211455"},
      // 3 × (2^63 - 1) + 2^40 + 2: three sparse files at the limit, and two small ones.
      {ByteTotal{INT64_MAX} + ByteTotal{INT64_MAX} + ByteTotal{INT64_MAX} +
           ByteTotal{std::uint64_t{1} << 40} + ByteTotal{2},
       "27670117210075955199"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.total.text(), c.text);
}

}  // namespace
}  // namespace tallyrix::stats
