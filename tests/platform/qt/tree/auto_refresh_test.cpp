// SPDX-License-Identifier: MIT
// The folder tree refreshing by itself: what a change in the selected folder gives, the
// folder gone, inotify refused or overflowing, a dead mount and a mount that goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/platform/qt/tree/tree_test_support.h"
#include "tests/support/child_process_test.h"
#include "tests/support/injected_faults.h"
#include "tests/support/inotify_limits.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace tallyrix::platform {
namespace {

using testing::CountedRefreshes;
using testing::expandedAndRead;
using testing::InjectedFaults;
using testing::InjectedFaultsInUse;
using testing::leaveTestFolders;
using testing::queuedEventLimit;
using testing::settled;
using testing::TempFolder;
using testing::waitUntil;

// The tree with `temp/watched` selected: two files and a subfolder in it.
struct WatchedTree {
  TempFolder temp;
  TShellTreeView tree;
  CountedRefreshes refreshes{tree};

  WatchedTree() {
    temp.makeFolder("watched");
    temp.makeFolder("watched/sub");
    temp.makeFile("watched/a.txt");
    temp.makeFile("watched/b.doc");
    tree.createRoot();
    if (!tree.selectFolder(watched()) || !settled(tree)) qFatal("temporary folder not shown");
    refreshes.count = 0;
  }
  std::string watched() const { return temp / "watched"; }
};

class AutoRefresh : public ::testing::Test {
 protected:
  void SetUp() override { leaveTestFolders(); }
};

TEST_F(AutoRefresh, ChangesInsideTheSelectedFolder) {
  struct Case {
    const char* name;
    std::string action;
    int refreshes;
    int filesAfter;
  };
  const std::vector<Case> cases = {
      {"create a file", "create", 1, 3},
      {"delete a file", "delete", 1, 1},
      {"rename a file", "rename", 1, 2},
      {"create a folder", "mkdir", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedTree w;
    const TempFolder& t = w.temp;
    if (c.action == "create") t.makeFile("watched/c.txt");
    if (c.action == "delete") {
      ASSERT_EQ(unlink((t / "watched/a.txt").c_str()), 0);
    }
    if (c.action == "rename") {
      ASSERT_EQ(std::rename((t / "watched/a.txt").c_str(), (t / "watched/z.md").c_str()), 0);
    }
    if (c.action == "mkdir") t.makeFolder("watched/newsub");

    EXPECT_TRUE(waitUntil([&] { return w.refreshes.count == c.refreshes; }));
    EXPECT_EQ(w.refreshes.list.itemCount(), c.filesAfter);
    EXPECT_EQ(w.tree.selectedFolderPath(), w.watched());
    EXPECT_EQ(w.refreshes.lastItemCount, c.filesAfter);  // read again, not kept from before
  }
}

TEST_F(AutoRefresh, ARefreshAlsoRebuildsTheSelectedNodesChildren) {
  WatchedTree w;
  ASSERT_TRUE(expandedAndRead(w.tree, w.tree.currentIndex()));
  EXPECT_TRUE(waitUntil([&] { return w.tree.model()->rowCount(w.tree.currentIndex()) == 1; }));
  w.temp.makeFolder("watched/another");
  EXPECT_TRUE(waitUntil([&] { return w.tree.model()->rowCount(w.tree.currentIndex()) == 2; }));
  EXPECT_EQ(w.refreshes.count, 1);
}

TEST_F(AutoRefresh, ABurstOfCreatesEndsOnTheFinalContents) {
  WatchedTree w;
  constexpr int burst = 10000;
  std::atomic<bool> done = false;
  std::thread creator([&] {
    for (int i = 0; i < burst; ++i) w.temp.makeFile("watched/burst-" + std::to_string(i));
    done = true;
  });
  while (!done) QTest::qWait(5);
  creator.join();
  EXPECT_TRUE(waitUntil([&] { return w.refreshes.lastItemCount == burst + 2; }, 30000))
      << w.refreshes.lastItemCount;
}

TEST_F(AutoRefresh, TheSelectedFolderGoneGivesWayToItsNearestExistingAncestor) {
  struct Case {
    const char* name;
    std::string action;
    bool toTheParentsParent;
  };
  const std::vector<Case> cases = {
      {"deleted", "delete", false},
      {"moved away", "move", false},
      {"deleted with its parent", "delete parent", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedTree w;
    w.temp.makeFolder("watched/sub/leaf");
    ASSERT_TRUE(w.tree.selectFolder(w.temp / "watched/sub/leaf"));
    ASSERT_TRUE(settled(w.tree));
    EXPECT_EQ(w.refreshes.list.currentFolder(), w.temp / "watched/sub/leaf");
    w.refreshes.count = 0;

    if (c.action == "delete") std::filesystem::remove_all(w.temp / "watched/sub/leaf");
    if (c.action == "move") {
      ASSERT_EQ(std::rename((w.temp / "watched/sub/leaf").c_str(), (w.temp / "leaf").c_str()), 0);
    }
    if (c.action == "delete parent") std::filesystem::remove_all(w.temp / "watched/sub");

    const std::string expected = c.toTheParentsParent ? w.watched() : w.temp / "watched/sub";
    EXPECT_TRUE(waitUntil([&] { return w.tree.selectedFolderPath() == expected; }))
        << w.tree.selectedFolderPath();
    EXPECT_TRUE(waitUntil([&] { return w.refreshes.list.currentFolder() == expected; }));
    // The folder that went is no longer in the tree.
    EXPECT_FALSE(w.tree.selectFolder(w.temp / "watched/sub/leaf"));
  }
}

TEST_F(AutoRefresh, WithoutInotifyTheModificationTimeIsChecked) {
  struct Case {
    const char* name;
    InjectedFaults::Call call;
    int error;
  };
  const std::vector<Case> cases = {
      {"no inotify instance left", InjectedFaults::Call::InotifyInit, EMFILE},
      {"no watch left", InjectedFaults::Call::InotifyAddWatch, ENOSPC},
      {"add watch EMFILE", InjectedFaults::Call::InotifyAddWatch, EMFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InjectedFaultsInUse faults;
    faults.fail(c.call, c.error);
    WatchedTree w;
    EXPECT_EQ(w.tree.watchMode(), WatchMode::ModificationTime);
    timespec past[2] = {{1, 0}, {1, 0}};  // so that the next change shows in the time
    utimensat(AT_FDCWD, w.watched().c_str(), past, 0);
    w.temp.makeFile("watched/seen-later.txt");
    EXPECT_TRUE(waitUntil([&] { return w.refreshes.count == 1; }, 6000)) << w.refreshes.count;
    EXPECT_EQ(w.refreshes.lastItemCount, 3);
  }
}

// The watch of the folder's parent is the one the limit refuses.
TEST_F(AutoRefresh, TheSelectedFolderDeletedIsSeenWithoutAWatchOnItsParent) {
  WatchedTree w;
  w.temp.makeFolder("watched/sub/leaf");
  InjectedFaultsInUse faults;
  faults.fail(InjectedFaults::Call::InotifyAddWatch, ENOSPC, "", 1, 1);
  ASSERT_TRUE(w.tree.selectFolder(w.temp / "watched/sub/leaf"));
  ASSERT_TRUE(settled(w.tree));
  EXPECT_EQ(faults.callCount(InjectedFaults::Call::InotifyAddWatch), 2);
  EXPECT_EQ(w.tree.watchMode(), WatchMode::Inotify);
  w.refreshes.count = 0;
  std::filesystem::remove_all(w.temp / "watched/sub/leaf");
  EXPECT_TRUE(waitUntil([&] { return w.tree.selectedFolderPath() == w.temp / "watched/sub"; }))
      << w.tree.selectedFolderPath();
  EXPECT_TRUE(waitUntil([&] { return w.refreshes.count >= 1; }));
}

// The burst is made before the event loop runs, so nothing reads the queue meanwhile.
TEST_F(AutoRefresh, AQueueOverflowRefreshesOnceOnTheFinalContentsAndStillSeesTheFolderGo) {
  const int queued = queuedEventLimit();
  if (queued <= 0 || queued > 100000) GTEST_SKIP() << "no usable inotify queue limit";
  for (const bool deleteAfter : {false, true}) {
    SCOPED_TRACE(deleteAfter ? "burst, then the folder deleted" : "burst");
    WatchedTree w;
    const int burst = queued + 1;
    for (int i = 0; i < burst; ++i) w.temp.makeFile("watched/burst-" + std::to_string(i));
    if (deleteAfter) std::filesystem::remove_all(w.watched());

    if (deleteAfter) {
      EXPECT_TRUE(waitUntil([&] { return w.tree.selectedFolderPath() == w.temp.path(); }))
          << w.tree.selectedFolderPath();
      EXPECT_TRUE(waitUntil([&] { return w.refreshes.list.currentFolder() == w.temp.path(); }));
    } else {
      EXPECT_TRUE(waitUntil([&] { return w.refreshes.lastItemCount == burst + 2; }, 10000))
          << w.refreshes.lastItemCount;
      EXPECT_EQ(w.tree.selectedFolderPath(), w.watched());
    }
  }
}

// The folder's mount has died: every look at it fails, and its last events come in.
TEST_F(AutoRefresh, AFolderOnADeadMountGivesWayAtItsNextEvent) {
  for (const int error : {ENOTCONN, EIO}) {
    SCOPED_TRACE(error == EIO ? "EIO" : "ENOTCONN");
    InjectedFaultsInUse deadMount;
    WatchedTree w;
    for (const auto call : {InjectedFaults::Call::StatAt, InjectedFaults::Call::OpenAt,
                            InjectedFaults::Call::ChangeDirectory}) {
      deadMount.fail(call, error, w.watched());
    }
    w.temp.makeFile("watched/last-word.txt");
    EXPECT_TRUE(waitUntil([&] { return w.tree.selectedFolderPath() == w.temp.path(); }))
        << w.tree.selectedFolderPath();
    EXPECT_TRUE(waitUntil([&] { return w.refreshes.list.currentFolder() == w.temp.path(); }));
  }
}

// The folder stays selected: it is still there, and what can be listed changed.
TEST_F(AutoRefresh, TheSelectedFolderMadeUnreadableAndReadableAgainRefreshesEachTime) {
  WatchedTree w;
  ASSERT_EQ(chmod(w.watched().c_str(), 0), 0);
  EXPECT_TRUE(waitUntil([&] { return w.refreshes.count == 1; })) << w.refreshes.count;
  ASSERT_EQ(chmod(w.watched().c_str(), 0755), 0);
  EXPECT_TRUE(waitUntil([&] { return w.refreshes.count == 2; })) << w.refreshes.count;
  EXPECT_EQ(w.tree.selectedFolderPath(), w.watched());
  EXPECT_EQ(w.refreshes.lastItemCount, 2);
}

TEST_F(AutoRefresh, AFolderReachedThroughALink) {
  WatchedTree w;
  w.temp.makeLink("link", w.watched());
  ASSERT_TRUE(w.tree.selectFolder(w.temp / "link"));
  ASSERT_TRUE(settled(w.tree));
  EXPECT_EQ(w.tree.selectedFolderPath(), w.temp / "link");
  EXPECT_EQ(w.tree.watchMode(), WatchMode::Inotify);
  EXPECT_EQ(w.refreshes.count, 1);
  w.temp.makeFile("watched/through-the-link.txt");
  EXPECT_TRUE(waitUntil([&] { return w.refreshes.lastItemCount == 3; }))
      << w.refreshes.lastItemCount;
  EXPECT_EQ(w.refreshes.count, 2);
  ASSERT_EQ(unlink((w.temp / "link").c_str()), 0);  // the folder stays, the way to it goes
  EXPECT_TRUE(waitUntil([&] { return w.tree.selectedFolderPath() == w.temp.path(); }))
      << w.tree.selectedFolderPath();
  EXPECT_TRUE(waitUntil([&] { return w.refreshes.count >= 3; })) << w.refreshes.count;
}

// A mount detached lazily (umount -l) sends the folders on it no event; only the mount
// table tells. In a mount namespace of the test's own, so nothing outside sees it, and in
// a process of its own, whose workers all start in that namespace.
TEST_F(AutoRefresh, TheSelectedFolderOnAMountThatGoesGivesWayToItsNearestExistingAncestor) {
  EXPECT_EQ(
      testing::runChildProcessTest(
          "AutoRefreshInChildProcess.TheSelectedFolderOnAMountThatGoesGivesWayToItsAncestor", "/"),
      "");
}

TEST(AutoRefreshInChildProcess, TheSelectedFolderOnAMountThatGoesGivesWayToItsAncestor) {
  if (const auto why = testing::enterPrivateMountNamespace()) GTEST_SKIP() << *why;
  TempFolder temp;
  temp.makeFolder("point");
  if (mount("tallyrix-test", (temp / "point").c_str(), "tmpfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount";
  }
  temp.makeFolder("point/inner");
  TShellTreeView tree;
  CountedRefreshes refreshes{tree};
  tree.createRoot();
  ASSERT_TRUE(tree.selectFolder(temp / "point/inner"));
  ASSERT_TRUE(settled(tree));
  EXPECT_EQ(refreshes.list.currentFolder(), temp / "point/inner");
  refreshes.count = 0;

  ASSERT_EQ(umount2((temp / "point").c_str(), MNT_DETACH), 0);
  EXPECT_TRUE(waitUntil([&] { return tree.selectedFolderPath() == temp / "point"; }))
      << tree.selectedFolderPath();
  EXPECT_TRUE(waitUntil([&] { return refreshes.list.currentFolder() == temp / "point"; }));
}

// A mount over the shown folder shows what is mounted there: the path is what the user
// chose, so it is opened again by it; unmounted, the folder below shows again. In a mount
// namespace and a process of the test's own, as above.
TEST_F(AutoRefresh, AMountOverTheShownFolderShowsTheMountedContents) {
  const std::string failure = testing::runChildProcessTest(
      "AutoRefreshInChildProcess.AMountOverTheShownFolderShowsTheMountedContents", "/");
  if (failure.find("[  SKIPPED ]") != std::string::npos) {
    GTEST_SKIP() << "no mount namespace of the test's own (CAP_SYS_ADMIN)";
  }
  EXPECT_EQ(failure, "");
}

TEST(AutoRefreshInChildProcess, AMountOverTheShownFolderShowsTheMountedContents) {
  if (const auto why = testing::enterPrivateMountNamespace()) GTEST_SKIP() << *why;
  TempFolder temp;
  temp.makeFile("shown/own.txt");
  temp.makeFile("other/one.md");
  temp.makeFile("other/two.md");
  TShellTreeView tree;
  CountedRefreshes refreshes{tree};
  tree.createRoot();
  ASSERT_TRUE(tree.selectFolder(temp / "shown"));
  ASSERT_TRUE(settled(tree));
  EXPECT_EQ(refreshes.lastItemCount, 1);

  if (mount((temp / "other").c_str(), (temp / "shown").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount";
  }
  EXPECT_TRUE(waitUntil([&] { return refreshes.lastItemCount == 2; })) << refreshes.lastItemCount;
  EXPECT_EQ(tree.selectedFolderPath(), temp / "shown");
  EXPECT_EQ(refreshes.list.currentFolder(), temp / "shown");
  temp.makeFile("shown/three.md");  // watched there now
  EXPECT_TRUE(waitUntil([&] { return refreshes.lastItemCount == 3; })) << refreshes.lastItemCount;

  ASSERT_EQ(umount2((temp / "shown").c_str(), MNT_DETACH), 0);
  EXPECT_TRUE(waitUntil([&] { return refreshes.lastItemCount == 1; })) << refreshes.lastItemCount;
  EXPECT_EQ(tree.selectedFolderPath(), temp / "shown");
  EXPECT_EQ(refreshes.list.currentFolder(), temp / "shown");
}

}  // namespace
}  // namespace tallyrix::platform
