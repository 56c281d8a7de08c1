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
  void count(std::string_view name) override { names.emplace_back(name); }
  void count(std::string_view name, const EntryStatus&) override {
    names.emplace_back(name);
    ++withStatus;
  }
};

struct Walked {
  std::vector<std::string> names;  // sorted
  int withStatus = 0;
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
  }
  std::sort(walked.names.begin(), walked.names.end());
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
  std::vector<std::string> problems = walked.problems;
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, (std::vector<std::string>{t / "tree/broken: Input/output error",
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
