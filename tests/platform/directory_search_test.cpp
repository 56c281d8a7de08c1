// SPDX-License-Identifier: MIT
// The directory search: which entries of a folder count as files and which as folders.
#include "platform/directory_search.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/deep_folder.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix::platform {
namespace {

std::vector<std::string> search(const std::string& folder, EntryKind kind,
                                SearchResult* result = nullptr) {
  NameList names;
  const SearchResult got = searchDirectory(folder.c_str(), kind, names);
  if (result != nullptr) *result = got;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i]);
  std::sort(out.begin(), out.end());
  return out;
}

class DirectorySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.makeFile("plain.txt");
    folder.makeFile(".hidden");
    folder.makeFile("no extension");
    folder.makeFolder("sub");
    folder.makeFolder(".hidden folder");
    folder.makeLink("link to file", "plain.txt");
    folder.makeLink("link to folder", "sub");
    folder.makeLink("dangling", "nothing here");
    folder.makeLink("loop", "loop");
    folder.makeFifo("fifo");
    folder.makeSocket("socket");
  }
  testing::TempFolder folder;
};

TEST_F(DirectorySearch, ListsEverythingButFolders) {
  SearchResult result;
  EXPECT_EQ(search(folder.path(), EntryKind::NonFolders, &result),
            (std::vector<std::string>{".hidden", "dangling", "fifo", "link to file", "loop",
                                      "no extension", "plain.txt", "socket"}));
  EXPECT_EQ(result, SearchResult::Complete);
}

TEST_F(DirectorySearch, ListsFoldersAndLinksToThem) {
  EXPECT_EQ(search(folder.path(), EntryKind::Folders),
            (std::vector<std::string>{".hidden folder", "link to folder", "sub"}));
}

TEST_F(DirectorySearch, TellsEntriesTheListWouldHold) {
  for (const char* name : {"plain.txt", "link to file", "dangling", "fifo", "socket"}) {
    EXPECT_TRUE(isNonFolderEntry((folder / name).c_str())) << name;
  }
  for (const char* name : {"sub", "link to folder", "missing"}) {
    EXPECT_FALSE(isNonFolderEntry((folder / name).c_str())) << name;
  }
}

TEST_F(DirectorySearch, ReachesAFolderDeeperThanThePathLimit) {
  const testing::DeepFolder deep(folder.path(), PATH_MAX + 300);
  deep.makeFile("deep.txt");
  deep.makeFolder("deeper");
  deep.makeLink("up", "..");
  SearchResult result;
  EXPECT_EQ(search(deep.path(), EntryKind::NonFolders, &result),
            std::vector<std::string>{"deep.txt"});
  EXPECT_EQ(result, SearchResult::Complete);
  EXPECT_EQ(search(deep.path(), EntryKind::Folders), (std::vector<std::string>{"deeper", "up"}));
  EXPECT_TRUE(isNonFolderEntry((deep.path() + "/deep.txt").c_str()));
  EXPECT_FALSE(isNonFolderEntry((deep.path() + "/deeper").c_str()));
  EXPECT_FALSE(isNonFolderEntry((deep.path() + "/up").c_str()));
}

TEST(DirectorySearchFailures, AFolderThatCannotBeReadListsNothing) {
  testing::TempFolder folder;
  folder.makeFolder("locked", 0311);
  folder.makeFile("locked/inside");
  const auto outcome = testing::runUnprivileged([&]() -> std::string {
    SearchResult result;
    const auto names = search(folder / "locked", EntryKind::NonFolders, &result);
    if (result != SearchResult::NotOpened) return "the search was not refused";
    return names.empty() ? "" : "names were listed";
  });
  if (!outcome) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*outcome, "");
}

// Some file systems give no type in their directory entries; their entries are looked up.
class EntriesWithoutTypes final : public testing::InjectedFaultsInUse {
 public:
  ssize_t readDirectoryEntries(int fd, void* buffer, std::size_t size) override {
    const ssize_t filled = InjectedFaults::readDirectoryEntries(fd, buffer, size);
    for (ssize_t offset = 0; offset < filled;) {
      auto* entry = reinterpret_cast<dirent64*>(static_cast<char*>(buffer) + offset);
      entry->d_type = DT_UNKNOWN;
      offset += entry->d_reclen;
    }
    return filled;
  }
};

TEST_F(DirectorySearch, AnEntryOfUnknownTypeIsLeftOutOnlyWhenItIsGone) {
  EntriesWithoutTypes calls;
  EXPECT_EQ(search(folder.path(), EntryKind::Folders),
            (std::vector<std::string>{".hidden folder", "link to folder", "sub"}));
  // One whose look-up fails for another reason is still an entry of the folder.
  calls.fail(testing::InjectedFaults::Call::StatAt, EIO, "plain.txt");
  calls.fail(testing::InjectedFaults::Call::StatAt, ENOENT, "fifo");
  EXPECT_EQ(search(folder.path(), EntryKind::NonFolders),
            (std::vector<std::string>{".hidden", "dangling", "link to file", "loop", "no extension",
                                      "plain.txt", "socket"}));
}

}  // namespace
}  // namespace tallyrix::platform
