// Lower-casing and collation of names: UTF-8 or not, in the user's locale or the root.
#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ascii_primary_keys.h"
#include "platform/collation.h"
#include "platform/utf8_case.h"

namespace tallyrix::platform {
namespace {

TEST(LowerCaseUtf8, MapsCodePointsAndKeepsIllFormedBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"JPG", "jpg"},
      {"Jpg", "jpg"},
      {"tar.GZ", "tar.gz"},
      {"ДОК", "док"},
      {"Ёлка", "ёлка"},
      {"ΣΑΣ", "σασ"},  // simple mapping: no final sigma
      {"İ", "i"},      // one code point to one, shorter in bytes
      {"ß", "ß"},      // no full mapping to "ss"
      {"\xff"
       "ABC",
       "\xff"
       "abc"},             // a stray byte stays, the letters after it lower
      {"A\xc3", "a\xc3"},  // a truncated sequence at the end
      {"\xc0\xaf"
       "Z",
       "\xc0\xaf"
       "z"},  // an overlong form
      {"\xed\xa0\x80"
       "Q",
       "\xed\xa0\x80"
       "q"},  // an encoded surrogate
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lowerCaseUtf8(c.in), c.out) << c.in;
}

std::vector<std::string> sorted(const Collation& collation, std::vector<std::string> names) {
  NameList list;
  for (const std::string& name : names) list.append(name);
  collation.sort(list);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
  return out;
}

TEST(Collation, SortsAlphabeticallyForTheLocale) {
  const Collation root = Collation::forLocale("root");
  EXPECT_EQ(sorted(root, {"b", "B", "Ä", "apple", "a", "A", "ä", "яблоко", "file2", "file10"}),
            (std::vector<std::string>{"a", "A", "ä", "Ä", "apple", "b", "B", "file10", "file2",
                                      "яблоко"}));
  // Russian puts Cyrillic before Latin, and "ё" beside "е".
  const Collation russian = Collation::forLocale("ru_RU");
  EXPECT_EQ(sorted(russian, {"apple", "ежи", "яблоко", "ёж", "еж"}),
            (std::vector<std::string>{"еж", "ёж", "ежи", "яблоко", "apple"}));
}

TEST(Collation, BreaksTiesByBytes) {
  // Canonically equivalent spellings, and ill-formed bytes, collate equal.
  const Collation root = Collation::forLocale("root");
  EXPECT_EQ(sorted(root, {"\xc3\xa9", "e\xcc\x81", "\xff", "\xfe"}),
            (std::vector<std::string>{"e\xcc\x81", "\xc3\xa9", "\xfe", "\xff"}));

  // Many stray continuation bytes: one key for all, so bytes decide the whole order.
  std::vector<std::string> strays;
  for (int first = 0xbf; first >= 0x80; --first) {
    for (int second = 0x80; second <= 0xbf; ++second) {
      strays.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
  }
  std::vector<std::string> byBytes = strays;
  std::sort(byBytes.begin(), byBytes.end());
  EXPECT_EQ(sorted(root, strays), byBytes);
}

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};

// ICU's full key of a UTF-8 name, ill-formed bytes as U+FFFD, made here independently.
std::string icuKey(const UCollator* collator, const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> text(name.size() + 1);
  std::int32_t length = 0;
  u_strFromUTF8WithSub(text.data(), static_cast<std::int32_t>(text.size()), &length, name.data(),
                       static_cast<std::int32_t>(name.size()), 0xFFFD, nullptr, &status);
  std::uint8_t key[2048];
  const std::int32_t keyLength = ucol_getSortKey(collator, text.data(), length, key, 2048);
  return std::string(reinterpret_cast<const char*>(key), static_cast<std::size_t>(keyLength));
}

TEST(Collation, SortAgreesWithIcuKeysAndPairwiseComparison) {
  // Many names share long prefixes, so the sort's inline key bytes decide little; enough
  // of them that the sort takes its fast path for ASCII names.
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"IMG_",      "img_", "Report", "отчёт", ".",    "-",
                                           "0",         "1",    "9",      "a",     "Z",    "é",
                                           "e\xcc\x81", "\xff", " ",      "_",     "\x01", "~"};
  std::vector<std::string> names;
  for (int i = 0; i < 60000; ++i) {
    std::string name = i % 3 == 0 ? "IMG_2024_" : "";
    const int parts = 1 + static_cast<int>(random() % 8);
    for (int p = 0; p < parts; ++p) name += pieces[random() % pieces.size()];
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::shuffle(names.begin(), names.end(), random);
  ASSERT_GT(names.size(), 30000u);

  for (const char* locale : {"", "ru_RU"}) {
    SCOPED_TRACE(locale);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(locale, &status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const std::string& name : names) keyed.emplace_back(icuKey(collator.get(), name), name);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> expected;
    for (const auto& [key, name] : keyed) expected.push_back(name);
    EXPECT_EQ(sorted(Collation::forLocale(*locale ? locale : "root"), names), expected);
  }

  // The comparison of two names agrees with the order of a small list.
  const Collation root = Collation::forLocale("root");
  std::vector<std::string> few(names.begin(), names.begin() + 2000);
  std::vector<std::string> expected = few;
  std::sort(expected.begin(), expected.end(),
            [&](const std::string& a, const std::string& b) { return root.less(a, b); });
  EXPECT_EQ(sorted(root, few), expected);
}

// The table's keys must be ICU's own, byte for byte, or the table must not be used.
TEST(AsciiPrimaryKeys, MakeIcusOwnKeysOrStandAside) {
  std::mt19937 random(11);
  for (const char* locale :
       {"", "ru_RU", "de_DE", "tr_TR", "sv_SE", "ja_JP", "cs_CZ", "da_DK", "hu_HU"}) {
    SCOPED_TRACE(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(locale, &status));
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

TEST(Collation, TakesTheLocaleFromPosixNames) {
  EXPECT_EQ(Collation::icuLocaleIdFor("ru_RU.UTF-8"), "ru_RU");
  EXPECT_EQ(Collation::icuLocaleIdFor("de_DE@euro"), "de_DE");
  EXPECT_EQ(Collation::icuLocaleIdFor("C.UTF-8"), "root");
  EXPECT_EQ(Collation::icuLocaleIdFor("POSIX"), "root");
  EXPECT_EQ(Collation::icuLocaleIdFor(""), "root");
}

}  // namespace
}  // namespace tallyrix::platform
