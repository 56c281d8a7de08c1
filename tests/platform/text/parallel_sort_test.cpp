// SPDX-License-Identifier: MIT
// Keys and sort on several threads: byte for byte the order one thread gives, for names
// that tie at every level the sort looks at (primary keys, full keys, bytes) and across
// the runs the threads sort.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/collation.h"

namespace tallyrix::platform {
namespace {

NameList listOf(const std::vector<std::string>& names) {
  NameList list;
  for (const std::string& name : names) list.append(name);
  return list;
}

std::vector<std::string> sortedOn(const Collation& collation, const std::vector<std::string>& names,
                                  unsigned threads) {
  NameList list = listOf(names);
  collation.sort(list, threads);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
  return out;
}

// Names as folders hold them: numbered files, case and accent variants that tie at
// primary strength, Cyrillic with ё and е, the same name twice, ill-formed UTF-8.
std::vector<std::string> generatedNames(std::size_t count) {
  static const std::vector<std::string> stems = {
      "report", "Report", "REPORT", "résumé", "resume", "Résumé",   "ёжик",      "ежик",    "Ёжик",
      "файл",   "ФАЙЛ",   "a",      "A",      "ä",      "\xff\xfe", "e\xcc\x81", "\xc3\xa9"};
  static const std::vector<std::string> extensions = {".txt", ".TXT", ".doc", "", ".tar.gz"};
  std::mt19937 random(12);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = stems[random() % stems.size()];
    if (random() % 4 != 0) name += std::to_string(random() % (count / 4));
    name += extensions[random() % extensions.size()];
    names.push_back(std::move(name));
  }
  return names;
}

TEST(ParallelSort, GivesTheOrderOfOneThreadInCAndRussian) {
  const std::vector<std::string> names = generatedNames(200000);
  for (const char* locale : {"root", "ru_RU"}) {
    SCOPED_TRACE(locale);
    const Collation collation = Collation::forLocale(locale);
    const std::vector<std::string> one = sortedOn(collation, names, 1);
    EXPECT_EQ(sortedOn(collation, names, 3), one);
    EXPECT_EQ(sortedOn(collation, names, 8), one);
    NameList chosen = listOf(names);
    collation.sort(chosen);  // as many threads as the machine and the size say
    ASSERT_EQ(chosen.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(chosen[i], one[i]) << i;
  }
}

// Names read in parts, as several readers of one folder bring them: parts of unequal
// sizes, an empty one among them, each sorted on its own thread and merged.
TEST(ParallelSort, PartsSortedTogetherGiveTheOrderOfOneThread) {
  const std::vector<std::string> names = generatedNames(200000);
  const std::size_t cuts[] = {0, 70000, 70000, 90000, 160000, 200000};
  for (const char* locale : {"root", "ru_RU"}) {
    SCOPED_TRACE(locale);
    const Collation collation = Collation::forLocale(locale);
    const std::vector<std::string> one = sortedOn(collation, names, 1);
    std::vector<NameList> parts;
    for (std::size_t cut = 1; cut < std::size(cuts); ++cut) {
      parts.push_back(listOf({names.begin() + cuts[cut - 1], names.begin() + cuts[cut]}));
    }
    const NameList together = collation.sortedTogether(std::move(parts));
    ASSERT_EQ(together.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(together[i], one[i]) << i;
  }
}

// A short list in runs of a few names, so that nearly every tie lies across runs.
TEST(ParallelSort, TiesAcrossRunsGoByFullKeysThenBytes) {
  const std::vector<std::string> names = {"b",    "B",      "Ä",  "apple",     "a",        "A",
                                          "ä",    "яблоко", "ёж", "еж",        "file2",    "file10",
                                          "\xff", "\xfe",   "a",  "e\xcc\x81", "\xc3\xa9", "A"};
  for (const char* locale : {"root", "ru_RU"}) {
    SCOPED_TRACE(locale);
    const Collation collation = Collation::forLocale(locale);
    const std::vector<std::string> one = sortedOn(collation, names, 1);
    for (const unsigned threads : {2u, 5u, 9u}) EXPECT_EQ(sortedOn(collation, names, threads), one);
  }
}

}  // namespace
}  // namespace tallyrix::platform
