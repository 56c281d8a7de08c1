// SPDX-License-Identifier: MIT
// The census tally: the window's key for every name, counts and sizes merged across
// walkers, each file's sizes once whatever names it has, and the order by count.
#include "stats/census_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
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
    tally.count(name);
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

// An entry as a walk reports it, sized.
struct Met {
  const char* name;
  std::uint64_t inode;  // on device 1
  std::uint64_t bytes;
  std::uint64_t links = 1;
  bool throughLink = false;
  std::optional<std::uint64_t> homeFolder = std::nullopt;  // the inode of the folder, device 1
};

void countMet(CensusTally& tally, const Met& met) {
  EntryStatus status{met.bytes, met.bytes * 2, {1, met.inode}, met.links, met.throughLink};
  if (met.homeFolder) status.homeFolder = FileIdentity{1, *met.homeFolder};
  tally.count(met.name, status);
}

// The census's rule for files with several names, on each kind of meeting: every name
// counts, each file's bytes once, under the key the rule gives; the same whether one
// walker met every name or two met them in either order.
TEST(CensusTally, SizesAFileMetByManyNamesOnce) {
  constexpr std::uint64_t treeFolder = 100, readFolder = 101, unreadFolder = 200;
  struct Case {
    const char* what;
    std::vector<Met> entries;
    Figures expected;
  };
  const std::vector<Case> cases = {
      {"a file, and a link to it not followed: the link is a file of its own",
       {{"a.bin", 1, 5000}, {"l.bin", 2, 5}},
       {{"bin", 2, {5005, 10010}}}},
      {"a file, and a followed link to it from a folder read: sized by its own name",
       {{"a.bin", 1, 5000}, {"l.bin", 1, 5000, 1, true, treeFolder}},
       {{"bin", 2, {5000, 10000}}}},
      {"a file whose name is in a folder read, met only through links: sized by that name",
       {{"l.bin", 1, 5000, 1, true, readFolder}, {"m.txt", 1, 5000, 1, true, readFolder}},
       {{"bin", 1, {}}, {"txt", 1, {}}}},
      {"two followed links to a file outside the tree: once, under the least link's key",
       {{"x.dat", 9, 3000, 1, true, unreadFolder}, {"y.cfg", 9, 3000, 1, true, unreadFolder}},
       {{"cfg", 1, {3000, 6000}}, {"dat", 1, {}}}},
      {"a followed link whose file's folder cannot be told: sized through the link",
       {{"x.dat", 9, 3000, 1, true}},
       {{"dat", 1, {3000, 6000}}}},
      {"a file with exactly two names: once, under the lesser key",
       {{"a.txt", 3, 1000, 2}, {"b.doc", 3, 1000, 2}},
       {{"doc", 1, {1000, 2000}}, {"txt", 1, {}}}},
      {"a file with two names and a link to it: under its own names' key, not the link's",
       {{"a.txt", 4, 700, 2}, {"l.bin", 4, 700, 2, true, treeFolder}},
       {{"bin", 1, {}}, {"txt", 1, {700, 1400}}}},
      {"a file with two names, both outside, and two links to it: under the least link's",
       {{"l.zip", 5, 70, 2, true, unreadFolder}, {"m.arc", 5, 70, 2, true, unreadFolder}},
       {{"arc", 1, {70, 140}}, {"zip", 1, {}}}},
  };
  const CensusTally::FolderRead folderRead = [&](const FileIdentity& folder) {
    return folder == FileIdentity{1, treeFolder} || folder == FileIdentity{1, readFolder};
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      std::vector<Met> entries = c.entries;
      if (reversed) std::reverse(entries.begin(), entries.end());
      CensusTally one(casing), first(casing), second(casing);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        countMet(one, entries[i]);
        countMet(i % 2 == 0 ? first : second, entries[i]);
      }
      first.mergeFrom(second);
      for (CensusTally* tally : {&one, &first}) {
        tally->settleLinkTargets(folderRead);
        EXPECT_EQ(tally->entryCount(), static_cast<std::int64_t>(entries.size())) << c.what;
        EXPECT_EQ(figuresOf(*tally), c.expected)
            << c.what << (reversed ? ", reversed" : "") << (tally == &one ? "" : ", merged");
      }
    }
  }
}

TEST(CensusTally, MergedTalliesAddUpAsOne) {
  CensusTally one(casing), first(casing), second(casing);
  const std::vector<std::pair<const char*, std::uint64_t>> entries = {
      {"a.jpg", 10}, {"b.JPG", 20}, {"c.png", 1}, {"d", 0}, {"e.Jpg", 5}, {"f.pdf", 7}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryStatus status{entries[i].second, 512, {1, i + 1}};
    one.count(entries[i].first, status);
    (i % 2 == 0 ? first : second).count(entries[i].first, status);
  }
  CensusTally empty(casing);
  first.mergeFrom(second);
  first.mergeFrom(empty);
  EXPECT_EQ(first.entryCount(), 6);
  EXPECT_EQ(figuresOf(first), figuresOf(one));
  EXPECT_EQ(
      figuresOf(first),
      (Figures{
          {"", 1, {0, 512}}, {"jpg", 3, {35, 1536}}, {"pdf", 1, {7, 512}}, {"png", 1, {1, 512}}}));
}

// Names of one file met by two walkers, in either order: every name counts, the bytes
// once, under the least of the keys; and the file is listed once, with that key.
TEST(CensusTally, AFileWithSeveralNamesHasItsSizesCountedOnce) {
  const EntryStatus status{1000, 4096, {7, 42}, 3};
  EntryStatus elsewhere = status;
  elsewhere.file.device = 8;  // another device: another file
  for (const bool txtFirst : {true, false}) {
    CensusTally first(casing), second(casing);
    first.count(txtFirst ? "a.TXT" : "b.doc", status);
    second.count(txtFirst ? "b.doc" : "a.TXT", status);
    second.count("c.doc", status);
    second.count("other.doc", elsewhere);
    first.mergeFrom(second);
    EXPECT_EQ(first.entryCount(), 4);
    EXPECT_EQ(figuresOf(first), (Figures{{"doc", 3, {2000, 8192}}, {"txt", 1, {}}}))
        << (txtFirst ? "txt first" : "doc first");
    const auto files = first.filesWithSeveralNames();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].file, (FileIdentity{7, 42}));
    EXPECT_EQ(files[0].key, "doc");
    EXPECT_EQ(files[0].sizes, (FileSizes{1000, 4096}));
    EXPECT_EQ(files[1].file, (FileIdentity{8, 42}));
  }
}

TEST(CensusOrder, ByCountThenCollationThenBytes) {
  CensusTally tally(casing);
  for (const char* name : {"a.b", "b.a", "d.C", "e.c", "f.B", "g.x", "h.y", "i.Y"}) {
    tally.count(name);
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
