// SPDX-License-Identifier: MIT
// The census tally: the window's key for every name, counts and sizes merged across
// walkers, each file's sizes once whatever names it has, and the order by count.
#include "stats/census_tally.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text/utf8_lower_casing.h"
#include "stats/census_order.h"
#include "stats/pie_slice.h"

namespace tallyrix::stats {

void PrintTo(const FileSizes& sizes, std::ostream* out) {
  *out << "{" << sizes.apparentBytes.text() << " bytes, " << sizes.allocatedBytes.text()
       << " allocated}";
}

namespace {

const LowerCasing& casing = platform::utf8LowerCasing();

using Figures = std::vector<std::tuple<std::string, std::int64_t, FileSizes>>;

// The figures in a fixed order (by key bytes), to compare with what was written by hand.
Figures figuresOf(const CensusTally& tally) {
  std::map<std::string, std::pair<std::int64_t, FileSizes>> byKey;
  for (const auto& row : tally.figuresByKey()) {
    EXPECT_TRUE(byKey.emplace(row.key, std::pair{row.count, row.sizes}).second)
        << "two rows for " << row.key;
  }
  Figures figures;
  for (const auto& [key, value] : byKey) figures.emplace_back(key, value.first, value.second);
  return figures;
}

TEST(CensusTally, KeysAreTheWindowsKeys) {
  CensusTally tally(casing);
  for (const char* name :
       {"Report.TXT", "notes.txt", "a.b.Txt", "archive.tar.gz", ".profile", "memo.", "Makefile",
        "index.z", "ФОТО.ПНГ", "фото.пнг", "bad.\xff\xfeQ", "bad2.\xff\xfeq"}) {
    tally.countName(name);
  }
  EXPECT_EQ(tally.entryCount(), 12);
  EXPECT_EQ(figuresOf(tally), (Figures{{"", 2, {}},
                                       {"gz", 1, {}},
                                       {"profile", 1, {}},
                                       {"txt", 3, {}},
                                       {"z", 1, {}},
                                       {"пнг", 2, {}},
                                       {"\xff\xfeq", 2, {}}}));
}

TEST(CensusTally, MergedTalliesAddUpAsOne) {
  CensusTally one(casing), first(casing), second(casing);
  const std::vector<std::pair<const char*, FileSizes>> entries = {
      {"a.jpg", {10, 4096}}, {"b.JPG", {20, 4096}}, {"c.png", {1, 512}},
      {"d", {0, 0}},         {"e.Jpg", {5, 0}},     {"f.pdf", {7, 8192}}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    one.countName(entries[i].first, entries[i].second);
    (i % 2 == 0 ? first : second).countName(entries[i].first, entries[i].second);
  }
  CensusTally empty(casing);
  first.mergeFrom(second);
  first.mergeFrom(empty);
  EXPECT_EQ(first.entryCount(), 6);
  EXPECT_EQ(figuresOf(first), figuresOf(one));
  EXPECT_EQ(
      figuresOf(first),
      (Figures{
          {"", 1, {0, 0}}, {"jpg", 3, {35, 8192}}, {"pdf", 1, {7, 8192}}, {"png", 1, {1, 512}}}));
}

// Names of one file met by two walkers, in either order: every name counts, the bytes
// once, under the least of the keys.
TEST(CensusTally, AFileWithSeveralNamesHasItsSizesCountedOnce) {
  const FileIdentity file{7, 42};
  const FileSizes sizes{1000, 4096};
  for (const bool txtFirst : {true, false}) {
    CensusTally first(casing), second(casing);
    first.countLinkedName(txtFirst ? "a.TXT" : "b.doc", sizes, file);
    second.countLinkedName(txtFirst ? "b.doc" : "a.TXT", sizes, file);
    second.countLinkedName("c.doc", sizes, file);
    second.countLinkedName("other.doc", sizes, {8, 42});  // another device: another file
    first.mergeFrom(second);
    EXPECT_EQ(first.entryCount(), 4);
    EXPECT_EQ(figuresOf(first), (Figures{{"doc", 3, {2000, 8192}}, {"txt", 1, {}}}))
        << (txtFirst ? "txt first" : "doc first");
  }
}

TEST(CensusOrder, ByCountThenCollationThenBytes) {
  CensusTally tally(casing);
  for (const char* name : {"a.b", "b.a", "d.C", "e.c", "f.B", "g.x", "h.y", "i.Y"}) {
    tally.countName(name);
  }
  // b, c and y come twice; a and x once. The collation here puts "y" before "b" and has
  // "c" equal to "b", which bytes then order.
  const auto collationKeyOf = [](std::string_view key) {
    return std::string(key == "y" ? "0" : key == "c" ? "b" : key);
  };
  std::vector<std::string> keys;
  for (const auto& row : keysByCount(tally, collationKeyOf)) keys.push_back(row.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"y", "b", "c", "a", "x"}));
}

TEST(PieSlice, IsLabelledAndColouredAsTheFoldersPie) {
  const std::int64_t total = (std::int64_t{1} << 33) + 8;  // a tree may count past 32 bits
  const auto slice = [&](std::string_view key, std::int64_t count, std::size_t index) {
    const PieSlice made = pieSlice(key, count, total, index);
    return std::tuple(made.share, made.label, made.colour);
  };
  EXPECT_EQ(slice("", 2, 0), std::tuple("0.00", " - 2 шт. - 0.00 %", 32768u));
  EXPECT_EQ(slice("a", 1, 1), std::tuple("0.00", "a - 1 шт. - 0.00 %", 32818u));
  // The seventh slice's red overflows into green; the colours wrap as a 32-bit sum does.
  EXPECT_EQ(std::get<2>(slice("f", 1, 6)), 33068u);
  EXPECT_EQ(sliceColour(85899346), 32772u);  // 50 × 85899346 = 2^32 + 4
  EXPECT_EQ(slice("big", std::int64_t{1} << 33, 7),
            std::tuple("100.00", "big - 8589934592 шт. - 100.00 %", 33118u));
}

}  // namespace
}  // namespace tallyrix::stats
