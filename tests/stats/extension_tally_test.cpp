// SPDX-License-Identifier: MIT
// The extension tally: which key each name counts under, the order of the keys, and its
// lists kept the same length when memory runs out.
#include "stats/extension_tally.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/filelist/file_list.h"
#include "platform/text/utf8_lower_casing.h"
#include "stats/folder_statistics.h"
#include "stats/summary_texts.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::stats {
namespace {

TEST(ExtensionOf, TakesTheTextAfterTheLastDotOfTheName) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/d/Report.TXT", "TXT"},
      {"/d/archive.tar.gz", "gz"},
      {"/d/index.z", "z"},
      {"/d/.profile", "profile"},
      {"/d/memo.", ""},
      {"/d/README", ""},
      {"/a.b/README", ""},
      {"/d/..", ""},
      {"/x.y", "y"},
      {"/d/Файл.ДОК", "ДОК"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(extensionOf(path), key) << path;
}

TEST(ExtensionTally, CountsAFolderByKeyInOrderOfFirstAppearance) {
  testing::TempFolder folder;
  for (const char* name : {"a.b.Txt", "archive.tar.gz", "b.JPG", "c.jpg", "d.Jpg", "e.", "f",
                           ".profile", "g.TXT", "notes.txt", "h.z", "Файл.ДОК", "ж.док",
                           "\xff.\xff"
                           "JPG",
                           "k.gz"}) {
    folder.makeFile(name);
  }
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder.path());
  platform::FileList list(platform::Collation::forLocale("root"));
  ExtensionTally tally;
  tally.count("left over from before");
  getfileext(list, tally, platform::utf8LowerCasing());

  // Root collation order: .profile a.b.Txt archive.tar.gz b.JPG c.jpg d.Jpg e. f g.TXT h.z
  // k.gz notes.txt ж.док Файл.ДОК \xff.\xffJPG
  const std::vector<std::string> keys = {"profile",
                                         "txt",
                                         "gz",
                                         "jpg",
                                         "",
                                         "z",
                                         "док",
                                         "\xff"
                                         "jpg"};
  const std::vector<std::int32_t> counts = {1, 3, 2, 3, 2, 1, 2, 1};
  EXPECT_EQ(tally.fileexts, keys);
  EXPECT_EQ(tally.filecounts, counts);
  ASSERT_EQ(list.selectedIndex(), list.itemCount() - 1);
}

TEST(ExtensionTally, IndexAgreesWithALinearScan) {
  std::mt19937 random(3);
  std::vector<std::string> keys;
  std::vector<std::int32_t> counts;
  ExtensionTally tally;
  for (int round = 0; round < 2; ++round) {
    keys.clear();
    counts.clear();
    tally.clear();
    for (int i = 0; i < 20000; ++i) {
      // A skewed spread: a few keys often, many rarely, some differing only in length.
      const unsigned pick = random() % (random() % 2 ? 20 : 3000);
      const std::string key = std::string(pick % 3, 'x') + std::to_string(pick);
      tally.count(key);
      std::size_t at = 0;
      while (at < keys.size() && keys[at] != key) ++at;
      if (at == keys.size()) {
        keys.push_back(key);
        counts.push_back(0);
      }
      ++counts[at];
    }
    EXPECT_EQ(tally.fileexts, keys);
    EXPECT_EQ(tally.filecounts, counts);
  }
}

TEST(TallyOutOfMemory, KeepsItsListsTheSameLength) {
  using testing::operatorNewFailure;
  for (long nth = 1;; ++nth) {
    ExtensionTally tally;
    bool failed = false;
    operatorNewFailure.arm(nth);
    try {
      // Keys too long to be kept inside the string itself, so that each costs an allocation.
      for (int i = 0; i < 100; ++i) {
        tally.count("a-key-too-long-to-fit-inline-" + std::to_string(i % 40));
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    operatorNewFailure.disarm();
    ASSERT_EQ(tally.fileexts.size(), tally.filecounts.size()) << "allocation " << nth;
    if (!failed) break;
  }
}

}  // namespace
}  // namespace tallyrix::stats
