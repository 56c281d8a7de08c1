// SPDX-License-Identifier: MIT
// Collation of names, UTF-8 or not, in the user's locale or the root; and when ICU's heap
// or the address space runs out.
#include "platform/text/collation.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/text/name_list.h"
#include "tests/support/allocation_failure.h"

namespace tallyrix::platform {
namespace {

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
    const std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open(locale, &status),
                                                                     ucol_close);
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

TEST(Collation, TakesTheLocaleFromPosixNames) {
  EXPECT_EQ(Collation::icuLocaleIdFor("ru_RU.UTF-8"), "ru_RU");
  EXPECT_EQ(Collation::icuLocaleIdFor("de_DE@euro"), "de_DE");
  EXPECT_EQ(Collation::icuLocaleIdFor("C.UTF-8"), "root");
  EXPECT_EQ(Collation::icuLocaleIdFor("POSIX"), "root");
  EXPECT_EQ(Collation::icuLocaleIdFor(""), "root");
}

using testing::icuHeapFailure;

// Swedish puts "ö" after "z"; the root collation puts it with "o".
bool sortsAsSwedish(const Collation& collation) { return collation.less("z", "ö"); }

TEST(CollationOutOfMemory, OpeningFailsRatherThanFallingBackToRoot) {
  icuHeapFailure.arm(1);
  try {
    const Collation swedish = Collation::forLocale("sv_SE");
    icuHeapFailure.disarm();
    EXPECT_TRUE(sortsAsSwedish(swedish)) << "ICU's failure became the root collation";
  } catch (const std::bad_alloc&) {
    EXPECT_TRUE(icuHeapFailure.disarm());
  }
}

// The pages the process has mapped, from the kernel's own count.
rlim_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// In a child, with an address space that has no room for another block of sort keys:
// the sort must fail with bad_alloc, and sort right once the room is back.
TEST(CollationOutOfMemory, SortKeyBlocksThatCannotBeMappedAreOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory: no address-space "
                  "limit can be set under it";
#endif
  const Collation collation = Collation::forLocale("root");
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    NameList names;
    for (const char* name : {"b.txt", "a.txt", "Ёлка.md", "c.doc"}) names.append(name);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const rlimit unlimited = limit;
    limit.rlim_cur = mappedBytes() + (1u << 20);  // less than one block of keys
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    int result = 0;
    try {
      collation.sort(names);
      result = 11;  // sorted where it could not have had its keys' memory
    } catch (const std::bad_alloc&) {
    } catch (...) {
      result = 12;
    }
    if (result == 0) {
      setrlimit(RLIMIT_AS, &unlimited);
      collation.sort(names);
      const bool sorted = names[0] == "a.txt" && names[1] == "b.txt" && names[2] == "c.doc" &&
                          names[3] == "Ёлка.md";
      result = sorted ? 0 : 13;
    }
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no limit could be set; 11: sorted without memory; 12: another error; 13: wrong "
         "order";
}

}  // namespace
}  // namespace tallyrix::platform
