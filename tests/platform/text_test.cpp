// Lower-casing and collation of names: UTF-8 or not, in the user's locale or the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "collation.h"
#include "utf8_case.h"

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

TEST(Collation, SortAgreesWithPairwiseComparison) {
  // Many names share long prefixes, so the sort's inline key prefix decides little.
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"IMG_", "img_", "Report",    "отчёт", ".",
                                           "-",    "0",    "1",         "9",     "a",
                                           "Z",    "é",    "e\xcc\x81", "\xff"};
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name = i % 3 == 0 ? "IMG_2024_" : "";
    const int parts = 1 + static_cast<int>(random() % 5);
    for (int p = 0; p < parts; ++p) name += pieces[random() % pieces.size()];
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::shuffle(names.begin(), names.end(), random);

  const Collation root = Collation::forLocale("root");
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end(),
            [&](const std::string& a, const std::string& b) { return root.less(a, b); });
  EXPECT_EQ(sorted(root, names), expected);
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
