// SPDX-License-Identifier: MIT
#include "platform/shell/folder_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/support/injected_faults.h"
#include "tests/support/inotify_limits.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using tallyrix::testing::queuedEventLimit;
using tallyrix::testing::TempFolder;

// Changes real temporary folders on disk and checks what FolderWatch then reports. A test starts a
// watch on a fixed small tree, asserts the WatchMode it got, makes the change and then asks for a
// WatchNotice. Under inotify the events queue up until readEvents drains them, so the change has
// to fall between the two calls; in the fallback mode checkModificationTime compares the folder's
// state instead. Failing system calls are injected by an object set up before the call it is to
// hit. The later tests cover the direct look at the folder, which can also be split into
// takeEvents, look and takeLook.
struct WatchCase {
  const char* what;
  std::function<void(const TempFolder&)> action;
  // Compared only where gone is false; beside gone = true either value passes.
  bool changed;
  bool gone;
};

class FolderWatchTest : public ::testing::Test {
 protected:
  // Takes the folder as a parameter so that loops can build the same tree afresh for each case;
  // otherwise a file made or deleted by one case would be there for the next.
  static void prepare(const TempFolder& folder) {
    folder.makeFolder("watched");
    folder.makeFolder("watched/sub");
    folder.makeFile("watched/file");
    folder.makeFolder("sibling");
  }
  void SetUp() override { prepare(temp); }

  TempFolder temp;
};

TEST_F(FolderWatchTest, SeesEntriesComingAndGoingButNotWritesOrAttributes) {
  const WatchCase cases[] = {
      {"create a file", [](const TempFolder& t) { t.makeFile("watched/new"); }, true, false},
      {"create a folder", [](const TempFolder& t) { t.makeFolder("watched/newdir"); }, true, false},
      {"delete a file", [](const TempFolder& t) { unlink((t / "watched/file").c_str()); }, true,
       false},
      {"rename inside",
       [](const TempFolder& t) {
         std::rename((t / "watched/file").c_str(), (t / "watched/renamed").c_str());
       },
       true, false},
      {"move in from outside",
       [](const TempFolder& t) {
         // Made beside the watched folder and renamed into it, so the only thing the watched
         // folder sees is an arrival by rename, not a creation.
         t.makeFile("outside");
         std::rename((t / "outside").c_str(), (t / "watched/inside").c_str());
       },
       true, false},
      {"write",
       [](const TempFolder& t) {
         const int fd = open((t / "watched/file").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         // ASSERT_EQ returns from the function it stands in, which works because the lambda
         // returns void. A failure leaves only the lambda, and the loop goes on to this case's
         // checks.
         ASSERT_EQ(write(fd, "data", 4), 4);
         close(fd);
       },
       false, false},
      {"touch",
       [](const TempFolder& t) { utimensat(AT_FDCWD, (t / "watched/file").c_str(), nullptr, 0); },
       false, false},
      {"chmod", [](const TempFolder& t) { chmod((t / "watched/file").c_str(), 0600); }, false,
       false},
      {"one level down", [](const TempFolder& t) { t.makeFile("watched/sub/deep"); }, false, false},
      {"a sibling of the folder", [](const TempFolder& t) { t.makeFile("sibling-file"); }, false,
       false},
      {"the folder's permissions changed",
       [](const TempFolder& t) { chmod((t / "watched").c_str(), 0700); }, true, false},
      {"the folder touched",
       [](const TempFolder& t) { utimensat(AT_FDCWD, (t / "watched").c_str(), nullptr, 0); }, false,
       false},
      {"the folder deleted",
       [](const TempFolder& t) { std::filesystem::remove_all(t / "watched"); }, true, true},
      {"the folder renamed",
       [](const TempFolder& t) { std::rename((t / "watched").c_str(), (t / "elsewhere").c_str()); },
       false, true},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder fresh;
    prepare(fresh);
    FolderWatch watch;
    // Has to come before the action, as inotify reports nothing that happened before the watch was
    // added. The mode is asserted so that the case cannot pass through the fallback.
    ASSERT_EQ(watch.watch(fresh / "watched"), WatchMode::Inotify);
    c.action(fresh);
    const WatchNotice notice = watch.readEvents();
    EXPECT_EQ(notice.folderGone, c.gone);
    if (!c.gone) {
      EXPECT_EQ(notice.contentsChanged, c.changed);
    }
    EXPECT_FALSE(watch.readEvents().contentsChanged);  // all read at once
  }
}

TEST_F(FolderWatchTest, EventsOfAFolderNoLongerWatchedAreDropped) {
  FolderWatch watch;
  // The return value is not checked here: without inotify the expectations below would hold as
  // well.
  watch.watch(temp / "watched");
  temp.makeFile("watched/before-switch");
  // The event for before-switch is still unread at this point. Reported now, it would pass for a
  // change in sibling.
  watch.watch(temp / "sibling");
  EXPECT_FALSE(watch.readEvents().contentsChanged);
  watch.stop();
  temp.makeFile("sibling/after-stop");
  EXPECT_FALSE(watch.readEvents().contentsChanged);
}

TEST_F(FolderWatchTest, ALinkToAFolderWatchesTheFolder) {
  temp.makeLink("link", temp / "watched");
  FolderWatch watch;
  ASSERT_EQ(watch.watch(temp / "link"), WatchMode::Inotify);
  temp.makeFile("watched/through-link");
  EXPECT_TRUE(watch.readEvents().contentsChanged);
  // Only the link goes; the folder it led to stays. It still counts as gone, because the path
  // given to watch() no longer leads anywhere.
  unlink((temp / "link").c_str());
  EXPECT_TRUE(watch.readEvents().folderGone);
}

TEST_F(FolderWatchTest, WithoutInotifyTheModificationTimeStandsIn) {
  using Call = tallyrix::testing::InjectedFaults::Call;
  const struct {
    Call call;
    int error;
  } limits[] = {
      {Call::InotifyInit, EMFILE},      // the user's inotify instances used up
      {Call::InotifyAddWatch, ENOSPC},  // the user's watches used up
      {Call::InotifyAddWatch, EMFILE},
  };
  for (const auto& limit : limits) {
    SCOPED_TRACE(std::strerror(limit.error));
    const TempFolder fresh;
    prepare(fresh);
    tallyrix::testing::InjectedFaultsInUse faults;
    // Set before watch(), which is where both of these calls are made.
    faults.fail(limit.call, limit.error);
    FolderWatch watch;
    ASSERT_EQ(watch.watch(fresh / "watched"), WatchMode::ModificationTime);
    // There is no inotify event to read in this mode, so readEvents reports nothing and a change
    // shows up only through checkModificationTime.
    EXPECT_FALSE(watch.readEvents().contentsChanged);
    // The state noted by watch() is the basis, so the first check already compares and does not
    // report a change merely for being the first.
    EXPECT_FALSE(watch.checkModificationTime().contentsChanged);
    // This alters the time of the file, not of the folder that holds it, so the folder compares
    // equal.
    utimensat(AT_FDCWD, (fresh / "watched/file").c_str(), nullptr, 0);
    EXPECT_FALSE(watch.checkModificationTime().contentsChanged);
    // Nudge the clock past the file system's timestamp granularity.
    timespec past[2] = {{1, 0}, {1, 0}};
    utimensat(AT_FDCWD, (fresh / "watched").c_str(), past, 0);
    fresh.makeFile("watched/new");
    EXPECT_TRUE(watch.checkModificationTime().contentsChanged);
    // The check before this one took the new state as its basis, so one change is reported once.
    EXPECT_FALSE(watch.checkModificationTime().contentsChanged);
    // A chmod leaves the modification time alone and moves the status change time, so the check
    // has to compare more than its name says.
    chmod((fresh / "watched").c_str(), 0700);
    EXPECT_TRUE(watch.checkModificationTime().contentsChanged);
    std::filesystem::remove_all(fresh / "watched");
    EXPECT_TRUE(watch.checkModificationTime().folderGone);
  }
}

TEST_F(FolderWatchTest, AnInterruptedReadIsReadAgain) {
  tallyrix::testing::InjectedFaultsInUse faults;
  FolderWatch watch;
  ASSERT_EQ(watch.watch(temp / "watched"), WatchMode::Inotify);
  temp.makeFile("watched/new");
  // The last two arguments let no call through first and fail one call, so the retry reaches the
  // real descriptor.
  faults.fail(tallyrix::testing::InjectedFaults::Call::ReadDescriptor, EINTR, {}, 0, 1);
  EXPECT_TRUE(watch.readEvents().contentsChanged);
  // One read is interrupted, the second brings the event, and the third finds the queue empty and
  // ends the reading.
  EXPECT_EQ(faults.callCount(tallyrix::testing::InjectedFaults::Call::ReadDescriptor), 3);
}

// More events than the kernel queues while nobody reads: the queue overflows and the
// events after that are lost, the folder's own deletion among them.
TEST_F(FolderWatchTest, AQueueOverflowIsAChangeAndAGoneFolderIsStillSeen) {
  const int queued = queuedEventLimit();
  // The test makes one file more than the limit: a huge limit would mean as many files on disk,
  // and one of zero or less gives no number to exceed.
  if (queued <= 0 || queued > 100000) GTEST_SKIP() << "queue limit " << queued;
  for (const bool deleteAfter : {false, true}) {
    SCOPED_TRACE(deleteAfter ? "then deleted" : "burst only");
    const TempFolder fresh;
    prepare(fresh);
    FolderWatch watch;
    ASSERT_EQ(watch.watch(fresh / "watched"), WatchMode::Inotify);
    // Counting from 0 up to and including queued makes queued + 1 files. Each creation queues at
    // least one event, so with a limit of 16384 the 16385 files are too many.
    for (int i = 0; i <= queued; ++i) fresh.makeFile("watched/burst-" + std::to_string(i));
    if (deleteAfter) std::filesystem::remove_all(fresh / "watched");
    const WatchNotice notice = watch.readEvents();
    EXPECT_TRUE(notice.contentsChanged);
    // The deletion's own event was lost with the overflow, so a true here can only come from
    // looking at the folder on disk.
    EXPECT_EQ(notice.folderGone, deleteAfter);
  }
}

TEST_F(FolderWatchTest, AFolderThatCannotBeLookedUpAnyMoreIsGone) {
  FolderWatch watch;
  ASSERT_EQ(watch.watch(temp / "watched"), WatchMode::Inotify);
  EXPECT_FALSE(watch.checkStillThere().folderGone);
  // The folder is on disk all the while; only the stat call fails. Errors other than ENOENT count
  // as gone too, such as the ENOTCONN of a FUSE mount whose server has died.
  for (const int error : {ENOTCONN, EIO, ENOENT}) {
    SCOPED_TRACE(std::strerror(error));
    tallyrix::testing::InjectedFaultsInUse deadMount;
    deadMount.fail(tallyrix::testing::InjectedFaults::Call::StatAt, error, "watched");
    EXPECT_TRUE(watch.checkStillThere().folderGone);
  }
  // The injected fault ended with the loop body, and the same watch finds its folder again: a
  // failed look is not remembered.
  EXPECT_FALSE(watch.checkStillThere().folderGone);
  watch.stop();
  EXPECT_FALSE(watch.checkStillThere().folderGone);  // nothing watched, nothing gone
}

// The folder's deletion is seen by the watch on its parent; where the limit refuses
// that one, a periodic look stands in for it.
TEST_F(FolderWatchTest, WithoutAWatchOnTheParentAPeriodicLookSeesTheFolderGo) {
  FolderWatch watched;
  ASSERT_EQ(watched.watch(temp / "watched"), WatchMode::Inotify);
  // Both watches were added here, as no fault is set yet. This is the contrast to the case below.
  EXPECT_FALSE(watched.wantsPeriodicCheck());

  tallyrix::testing::InjectedFaultsInUse faults;
  // Lets one call through and fails the next one. watch() adds the folder's own watch first and
  // the parent's second, so only the parent's is refused and the mode stays Inotify.
  faults.fail(tallyrix::testing::InjectedFaults::Call::InotifyAddWatch, ENOSPC, {}, 1, 1);
  FolderWatch watch;
  ASSERT_EQ(watch.watch(temp / "watched/sub"), WatchMode::Inotify);
  EXPECT_TRUE(watch.wantsPeriodicCheck());
  EXPECT_FALSE(watch.checkNow().folderGone);
  temp.makeFile("watched/sub/new");
  EXPECT_TRUE(watch.readEvents().contentsChanged);  // inotify still sees the contents
  std::filesystem::remove_all(temp / "watched/sub");
  EXPECT_TRUE(watch.checkNow().folderGone);
}

// A look is made on a worker and its answer taken on the owner's thread, by then perhaps
// watching another folder: the answer tells of the folder it was made for, or nothing.
TEST_F(FolderWatchTest, ALookTellsOfTheFolderItWasMadeForOnly) {
  for (const bool anotherWatchedMeanwhile : {false, true}) {
    SCOPED_TRACE(anotherWatchedMeanwhile ? "another folder watched meanwhile" : "still watched");
    TempFolder fresh;
    prepare(fresh);
    FolderWatch watch;
    ASSERT_EQ(watch.watch(fresh / "watched"), WatchMode::Inotify);
    std::filesystem::remove_all(fresh / "watched");
    // Drains the events like readEvents, but hands back what still has to be looked up on disk
    // instead of looking itself.
    const FolderWatch::LookRequest request = watch.takeEvents();
    ASSERT_TRUE(request.needsLook());
    // A static call that gets nothing but the request, so it can run on a worker while the owner
    // goes on using the watch.
    const FolderWatch::Look look = FolderWatch::look(request);
    if (anotherWatchedMeanwhile) {
      ASSERT_EQ(watch.watch(fresh / "sibling"), WatchMode::Inotify);
    }
    // With the first folder still watched the answer is folderGone; after the switch to sibling
    // the same look is stale and must not report sibling as gone.
    EXPECT_EQ(watch.takeLook(look).folderGone, !anotherWatchedMeanwhile);
  }
}

TEST_F(FolderWatchTest, AFolderThatIsNotThereIsNotWatched) {
  FolderWatch watch;
  // A missing path and a plain file both give None, not ModificationTime: the fallback is for
  // exhausted limits, not for paths that are no folder.
  EXPECT_EQ(watch.watch(temp / "missing"), WatchMode::None);
  EXPECT_EQ(watch.watch(temp / "watched/file"), WatchMode::None);
}

}  // namespace
}  // namespace tallyrix::platform
