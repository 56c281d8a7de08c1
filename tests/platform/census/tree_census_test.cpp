// SPDX-License-Identifier: MIT
// The walk beneath a census: what it asks of the system for each entry, and how it goes
// on where a folder fails part-way, through the fault seam.
#include "platform/census/tree_census.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using testing::InjectedFaults;
using testing::InjectedFaultsInUse;
using testing::TempFolder;

// Every name a walker was given, with the status that came along.
class RecordingCounter final : public stats::CensusEntries {
 public:
  std::vector<std::string> names;
  std::map<std::string, stats::EntryStatus> statuses;
  void count(std::string_view name) override { names.emplace_back(name); }
  void count(std::string_view name, const stats::EntryStatus& status) override {
    names.emplace_back(name);
    statuses.emplace(name, status);
  }
};

struct Walked {
  std::vector<std::string> names;                      // sorted
  std::map<std::string, stats::EntryStatus> statuses;  // by name
  int withStatus = 0;
  TreeCensusResult result;
  std::vector<std::string> problems;
};

Walked walk(const std::string& root, TreeCensusOptions options = {}, unsigned walkers = 4) {
  std::vector<RecordingCounter> counters(walkers);
  std::vector<stats::CensusEntries*> pointers;
  for (RecordingCounter& counter : counters) pointers.push_back(&counter);
  Walked walked;
  walked.result = censusOfTree(root, options, pointers, [&](const std::string& path, int error) {
    walked.problems.push_back(path + ": " + std::strerror(error));
  });
  for (const RecordingCounter& counter : counters) {
    walked.names.insert(walked.names.end(), counter.names.begin(), counter.names.end());
    walked.withStatus += static_cast<int>(counter.statuses.size());
    walked.statuses.insert(counter.statuses.begin(), counter.statuses.end());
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

stats::FileIdentity identityOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// What the census's rule for files with several names is decided on: each entry's
// identity and link count, and for a followed link, that it was one and where the file's
// own name is, through a chain of links, relative or absolute.
TEST(TreeCensus, ReportsWhatTellsTheNamesOfOneFileApart) {
  TempFolder t;
  t.makeFile("tree/a.bin");
  t.makeFile("tree/sub/two.dat");
  ASSERT_EQ(link((t / "tree/sub/two.dat").c_str(), (t / "tree/sub/other.dat").c_str()), 0);
  t.makeFile("outside/o.txt");
  t.makeLink("tree/l.bin", "a.bin");
  t.makeLink("tree/sub/chain.bin", "../l.bin");
  t.makeLink("tree/far.txt", t / "outside/o.txt");
  t.makeLink("tree/gone", "missing");
  const stats::FileIdentity tree = identityOf(t / "tree");
  const stats::FileIdentity a = identityOf(t / "tree/a.bin");
  for (const bool follow : {false, true}) {
    const Walked walked = walk(t / "tree", {.followLinks = follow, .withStatus = true});
    ASSERT_EQ(walked.statuses.size(), 7u) << follow;
    const stats::EntryStatus& own = walked.statuses.at("a.bin");
    EXPECT_EQ(own.file, a);
    EXPECT_EQ(own.links, 1u);
    EXPECT_FALSE(own.throughLink);
    EXPECT_EQ(walked.statuses.at("two.dat").links, 2u);
    EXPECT_EQ(walked.statuses.at("two.dat").file, walked.statuses.at("other.dat").file);
    EXPECT_FALSE(walked.statuses.at("gone").throughLink);  // a dangling link is itself
    for (const char* link : {"l.bin", "chain.bin", "far.txt"}) {
      const stats::EntryStatus& status = walked.statuses.at(link);
      EXPECT_EQ(status.throughLink, follow) << link;
      if (!follow) {
        EXPECT_NE(status.file, a) << link;  // the link's own
        EXPECT_NE(status.file, identityOf(t / "outside/o.txt")) << link;
        EXPECT_EQ(status.homeFolder, std::nullopt) << link;
      }
    }
    if (follow) {
      EXPECT_EQ(walked.statuses.at("l.bin").file, a);
      EXPECT_EQ(walked.statuses.at("chain.bin").file, a);
      EXPECT_EQ(walked.statuses.at("far.txt").file, identityOf(t / "outside/o.txt"));
      EXPECT_EQ(walked.statuses.at("l.bin").homeFolder, tree);
      EXPECT_EQ(walked.statuses.at("chain.bin").homeFolder, tree);
      EXPECT_EQ(walked.statuses.at("far.txt").homeFolder, identityOf(t / "outside"));
    }
  }
}

}  // namespace
}  // namespace tallyrix::platform
