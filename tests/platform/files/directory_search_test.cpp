// SPDX-License-Identifier: MIT
// The directory search: which entries of a folder count as files and which as folders.
#include "platform/files/directory_search.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "tests/support/deep_folder.h"
#include "tests/support/entries_without_types.h"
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

// Where the entries carry no type, each is looked up. One gone since the folder was read
// (ENOENT) is simply left out; one whose look-up fails for any other reason may be a file
// or a folder, and the search says so: it is counted as neither.
TEST_F(DirectorySearch, AnEntryWhoseTypeCannotBeLearntIsReportedNotGuessed) {
  testing::EntriesWithoutTypes calls;
  SearchResult result;
  EXPECT_EQ(search(folder.path(), EntryKind::Folders, &result),
            (std::vector<std::string>{".hidden folder", "link to folder", "sub"}));
  EXPECT_EQ(result, SearchResult::Complete);
  calls.fail(testing::InjectedFaults::Call::StatAt, ENOENT, "fifo");
  EXPECT_EQ(search(folder.path(), EntryKind::NonFolders, &result),
            (std::vector<std::string>{".hidden", "dangling", "link to file", "loop", "no extension",
                                      "plain.txt", "socket"}));
  EXPECT_EQ(result, SearchResult::Complete);
  calls.clear();
  for (const int error : {EIO, ENOTCONN, EACCES}) {
    calls.fail(testing::InjectedFaults::Call::StatAt, error, "plain.txt");
    NameList names;
    EXPECT_EQ(searchDirectory(folder.path().c_str(), EntryKind::NonFolders, names),
              SearchResult::EntryUnknown)
        << error;
    EXPECT_EQ(errno, error);
    EXPECT_EQ(names.size(), 7u) << "every other entry is listed, for the tree";
    calls.clear();
  }
}

// A folder's size is the file system's to tell, and a FUSE one may say anything: a folder
// of two files that reports the largest size there is, is listed in an address space with
// room for far less than its size, so nothing is reserved from what it reports. In a
// child, under an address-space limit.
TEST(DirectorySearchMemory, AFolderSizeTheFileSystemInventsReservesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory: no address-space "
                  "limit can be set under it";
#endif
  testing::TempFolder folder;
  folder.makeFile("a.txt");
  folder.makeFile("b.txt");
  class HugeFolderSize final : public SystemCalls {
   public:
    int statAt(int folderFd, const char* path, struct stat* status, int flags) override {
      const int result = SystemCalls::statAt(folderFd, path, status, flags);
      // The largest size there is: 8 EiB, or 2 GiB where off_t has 32 bits (i386).
      if (result == 0 && S_ISDIR(status->st_mode)) {
        status->st_size = std::numeric_limits<off_t>::max();
      }
      return result;
    }
  };
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    HugeFolderSize calls;
    const SystemCallsReplacement replacement(calls);
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    try {
      NameList names;
      const SearchResult result =
          searchDirectory(folder.path().c_str(), EntryKind::NonFolders, names);
      _exit(result == SearchResult::Complete && names.size() == 2 ? 0 : 12);
    } catch (const std::bad_alloc&) {
      _exit(11);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no limit could be set; 11: out of memory; 12: not listed whole";
}

}  // namespace
}  // namespace tallyrix::platform
