// SPDX-License-Identifier: MIT
// The walk beneath a census: what it asks of the system for each entry, and how it goes
// on where a folder fails part-way, through the fault seam.
#include "platform/census/tree_census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/entries_without_types.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using testing::InjectedFaults;
using testing::InjectedFaultsInUse;
using testing::TempFolder;

// Every name a walker was given, with whether its status came along.
class RecordingCounter final : public EntryCounter {
 public:
  std::vector<std::string> names;
  int withStatus = 0;
  std::vector<std::string> statuses;  // name, inode, names the file has, apparent bytes
  void count(std::string_view name) override { names.emplace_back(name); }
  void count(std::string_view name, const EntryStatus& status) override {
    names.emplace_back(name);
    ++withStatus;
    statuses.push_back(std::string(name) + " " + std::to_string(status.inode) + " " +
                       std::to_string(status.links) + " " + std::to_string(status.apparentBytes));
  }
};

struct Walked {
  std::vector<std::string> names;  // sorted
  int withStatus = 0;
  std::vector<std::string> statuses;  // sorted
  TreeCensusResult result;
  std::vector<std::string> problems;
};

Walked walk(const std::string& root, TreeCensusOptions options = {}, unsigned walkers = 4) {
  std::vector<RecordingCounter> counters(walkers);
  std::vector<EntryCounter*> pointers;
  for (RecordingCounter& counter : counters) pointers.push_back(&counter);
  Walked walked;
  walked.result = censusOfTree(root, options, pointers, [&](const std::string& path, int error) {
    walked.problems.push_back(path + ": " + std::strerror(error));
  });
  for (const RecordingCounter& counter : counters) {
    walked.names.insert(walked.names.end(), counter.names.begin(), counter.names.end());
    walked.withStatus += counter.withStatus;
    walked.statuses.insert(walked.statuses.end(), counter.statuses.begin(), counter.statuses.end());
  }
  std::sort(walked.names.begin(), walked.names.end());
  std::sort(walked.statuses.begin(), walked.statuses.end());
  std::sort(walked.problems.begin(), walked.problems.end());
  return walked;
}

// Counts the entries looked up by name; a folder's own descriptor (an empty path) aside.
class LookupCounter final : public SystemCalls {
 public:
  std::atomic<int> lookups{0};
  int statAt(int folderFd, const char* path, struct stat* status, int flags) override {
    if (path[0] != '\0') ++lookups;
    return SystemCalls::statAt(folderFd, path, status, flags);
  }
};

TEST(TreeCensus, LooksUpNoEntryWhoseTypeItHasUnlessAskedForSizes) {
  TempFolder t;
  t.makeFile("tree/a.txt");
  t.makeFile("tree/sub/b.txt");
  t.makeLink("tree/link-to-folder", "sub");
  t.makeLink("tree/dangling", "missing");
  t.makeFifo("tree/sub/pipe");
  const std::vector<std::string> names = {"a.txt", "b.txt", "dangling", "link-to-folder", "pipe"};
  LookupCounter calls;
  const SystemCallsReplacement replacement(calls);
  const Walked plain = walk(t / "tree");
  EXPECT_EQ(plain.names, names);
  EXPECT_EQ(calls.lookups, 0);
  EXPECT_EQ(plain.withStatus, 0);

  calls.lookups = 0;
  const Walked sized = walk(t / "tree", {.withStatus = true});
  EXPECT_EQ(sized.names, names);
  EXPECT_EQ(calls.lookups, 5);
  EXPECT_EQ(sized.withStatus, 5);
  EXPECT_EQ(sized.result.foldersRead, 2);
}

// A file system that gives no types in its records: each entry is looked up instead, and
// the walk enters, counts and sizes what it would from the types, whether links are
// followed or not. An entry that cannot be looked up is counted and told of; one gone
// meanwhile is left out.
TEST(TreeCensus, EntriesOfUnknownTypeAreWalkedAsTheirTypesWouldHaveThem) {
  TempFolder t;
  t.makeFile("tree/a.txt");
  t.makeFile("tree/sub/b.txt");
  t.makeFile("tree/sub/deeper/c.txt");
  t.makeLink("tree/link-to-folder", "sub/deeper");
  t.makeLink("tree/link-to-file", "a.txt");
  t.makeLink("tree/dangling", "missing");
  t.makeFifo("tree/sub/pipe");
  for (const bool followLinks : {false, true}) {
    for (const bool withStatus : {false, true}) {
      SCOPED_TRACE(std::string(followLinks ? "following links" : "not following links") +
                   (withStatus ? ", with status" : ""));
      const TreeCensusOptions options{.followLinks = followLinks, .withStatus = withStatus};
      const Walked typed = walk(t / "tree", options);
      const testing::EntriesWithoutTypes calls;
      const Walked untyped = walk(t / "tree", options);
      EXPECT_EQ(untyped.names, typed.names);
      EXPECT_EQ(untyped.withStatus, typed.withStatus);
      EXPECT_EQ(untyped.statuses, typed.statuses);
      EXPECT_EQ(untyped.result.foldersRead, typed.result.foldersRead);
      EXPECT_TRUE(untyped.problems.empty());
    }
  }
  const std::vector<std::string> names = walk(t / "tree").names;
  for (const int error : {EIO, ENOENT}) {
    SCOPED_TRACE(error);
    testing::EntriesWithoutTypes calls;
    calls.fail(InjectedFaults::Call::StatAt, error, "a.txt");
    const Walked walked = walk(t / "tree");
    if (error == ENOENT) {
      std::vector<std::string> left = names;
      std::erase(left, "a.txt");
      EXPECT_EQ(walked.names, left);
      EXPECT_TRUE(walked.problems.empty());
    } else {
      EXPECT_EQ(walked.names, names);
      EXPECT_EQ(walked.problems, std::vector<std::string>{t / "tree/a.txt: Input/output error"});
    }
  }
}

TEST(TreeCensus, AFolderThatFailsPartWayKeepsWhatWasReadAndCountsAsNotRead) {
  TempFolder t;
  t.makeFile("tree/good/a.txt");
  t.makeFile("tree/broken/b.txt");
  t.makeFile("tree/broken/below/c.txt");
  t.makeFile("tree/crowded/d.txt");
  InjectedFaultsInUse faults;
  // The first read of "broken" goes through; the one that would tell its end fails.
  faults.fail(InjectedFaults::Call::ReadDirectoryEntries, EIO, "broken", 1, 1);
  faults.fail(InjectedFaults::Call::OpenAt, EMFILE, "crowded");
  const Walked walked = walk(t / "tree");
  EXPECT_EQ(walked.names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(walked.result.foldersNotRead, 2);
  EXPECT_EQ(walked.result.foldersRead, 3);  // tree, good, below
  EXPECT_EQ(walked.problems, (std::vector<std::string>{t / "tree/broken: Input/output error",
                                                       t / "tree/crowded: Too many open files"}));
}

TEST(TreeCensus, NamesAPathBelowARootGivenWithASlashOrRelative) {
  TempFolder t;
  t.makeFolder("tree/closed");
  InjectedFaultsInUse faults;
  faults.fail(InjectedFaults::Call::OpenAt, EACCES, "closed");
  // The walkers started here keep the current directory of now, not the one entered next.
  EXPECT_EQ(walk(t / "tree/", {}, 16).problems,
            std::vector<std::string>{t / "tree/closed: Permission denied"});
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(t.path());
  EXPECT_EQ(walk("tree").problems, std::vector<std::string>{"tree/closed: Permission denied"});
  EXPECT_EQ(walk(".").problems, std::vector<std::string>{"./tree/closed: Permission denied"});
}

}  // namespace
}  // namespace tallyrix::platform
