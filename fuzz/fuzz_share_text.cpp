// SPDX-License-Identifier: MIT
// The share text for any count and total against the exact rational figure. The input's
// first eight bytes give the count and the total; counts and totals up to 20,000 (the
// range checked in full by share_text_census) come first, then the whole int32 range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stats/share_text.h"
#include "tests/support/exact_share.h"

namespace {

using tallyrix::testing::ShareVerdict;

std::int32_t readNumber(const std::uint8_t* data) {
  std::uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return static_cast<std::int32_t>(value & 0x7fffffff);
}

[[noreturn]] void fail(const char* what, std::int32_t count, std::int32_t total, double percent,
                       const std::string& text) {
  std::fprintf(
      stderr, "%s: %d of %d gives %.20g and \"%s\", exactly %s\n", what, count, total, percent,
      text.c_str(),
      tallyrix::testing::hundredthsText(tallyrix::testing::exactShareHundredths(count, total))
          .c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::int32_t total = readNumber(data + 4);
  std::int32_t count = readNumber(data);
  if (size == 8) {  // the small range, where folders are
    total = total % 20000 + 1;
    count = count % total + 1;
  } else {
    if (total == 0) return 0;
    count = count % total + 1;
  }
  const double percent = tallyrix::stats::sharePercent(count, total);
  const std::string text = tallyrix::stats::shareText(percent);
  if (!tallyrix::testing::withinOneUlpOfExact(percent, count, total))
    fail("share more than one unit in the last place away", count, total, percent, text);
  if (tallyrix::testing::judgeShareText(count, total, percent, text) == ShareVerdict::Wrong)
    fail("share text wrong", count, total, percent, text);
  return 0;
}
