// SPDX-License-Identifier: MIT
// The table of primary keys for ASCII names, checked against ICU's own keys, and kept
// when ICU's heap runs out.
#include "platform/text/ascii_primary_keys.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/allocation_failure.h"

namespace tallyrix::platform {
namespace {

// The table's keys must be ICU's own, byte for byte, or the table must not be used.
TEST(AsciiPrimaryKeys, MakeIcusOwnKeysOrStandAside) {
  std::mt19937 random(11);
  for (const char* locale :
       {"", "ru_RU", "de_DE", "tr_TR", "sv_SE", "ja_JP", "cs_CZ", "da_DK", "hu_HU"}) {
    SCOPED_TRACE(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open(locale, &status),
                                                               ucol_close);
    ASSERT_TRUE(U_SUCCESS(status));
    ucol_setStrength(collator.get(), UCOL_PRIMARY);
    const auto table = AsciiPrimaryKeys::forCollator(collator.get());
    // "ch", "aa" and "dz" are letters of their own in these: ICU must keep them.
    const std::string_view id = locale;
    EXPECT_EQ(table.has_value(), id != "cs_CZ" && id != "da_DK" && id != "hu_HU");
    if (!table) continue;
    for (int i = 0; i < 2000; ++i) {
      std::string name(1 + random() % 24, ' ');
      for (char& c : name) c = static_cast<char>(random() % 128);
      std::vector<UChar> text(name.begin(), name.end());
      std::uint8_t expected[512];
      const std::int32_t length = ucol_getSortKey(
          collator.get(), text.data(), static_cast<std::int32_t>(text.size()), expected, 512);
      std::uint8_t got[512];
      const std::size_t gotLength = table->write(name, got);
      ASSERT_EQ(std::vector<std::uint8_t>(got, got + gotLength),
                std::vector<std::uint8_t>(expected, expected + length));
    }
  }
}

using testing::icuHeapFailure;

// The key of every ASCII character, as a table writes it; empty where there is no table.
std::string tableKeys(const std::optional<AsciiPrimaryKeys>& table) {
  if (!table) return {};
  std::string keys;
  for (char c = 0; c >= 0; ++c) {
    std::uint8_t key[AsciiPrimaryKeys::longestPiece + 1];
    const std::size_t length = table->write(std::string_view(&c, 1), key);
    keys.append(reinterpret_cast<const char*>(key), length);
  }
  return keys;
}

TEST(CollationOutOfMemory, TheAsciiTableIsNotGivenUpForWantOfMemory) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, decltype(&ucol_close)> primary(ucol_open("", &status), ucol_close);
  ASSERT_TRUE(U_SUCCESS(status));
  ucol_setStrength(primary.get(), UCOL_PRIMARY);
  const std::string clean = tableKeys(AsciiPrimaryKeys::forCollator(primary.get()));
  ASSERT_FALSE(clean.empty());
  // Past the first hundred, ICU's allocations here are the strings of the set of every
  // contraction of the collation, made by one loop: every 25th of them stands for the rest.
  for (long nth = 1;; nth += nth < 100 ? 1 : 25) {
    icuHeapFailure.arm(nth);
    try {
      const auto table = AsciiPrimaryKeys::forCollator(primary.get());
      const bool failed = icuHeapFailure.disarm();
      // A failure that ICU absorbed must not have changed the table either.
      ASSERT_EQ(tableKeys(table), clean) << "ICU allocation " << nth;
      if (!failed) break;
    } catch (const std::bad_alloc&) {
      ASSERT_TRUE(icuHeapFailure.disarm());
    }
  }
}

}  // namespace
}  // namespace tallyrix::platform
