/*
 * Changes real temporary folders and checks what a FolderWatch then reports, all on one thread.
 * watch() takes a path and returns the mode in use: with inotify the test collects events through
 * readEvents(), and where no watch can be added it polls checkModificationTime(). Either way the
 * notice tells whether entries changed and whether the folder is gone. The kernel queues an event
 * before the call that caused it returns, so the tests read straight after acting, without
 * waiting. A change must come after watch() to be seen.
 */
#include "folder_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "injected_faults.h"
#include "temp_folder.h"

namespace tallyrix::platform {
namespace {

using tallyrix::testing::TempFolder;

// One action and the notice expected of it. The value of changed is not compared where gone is
// set, so in the rows that delete or rename the folder it has no effect.
struct WatchCase {
  const char* what;
  std::function<void(const TempFolder&)> action;
  bool changed;
  bool gone;
};

class FolderWatchTest : public ::testing::Test {
 protected:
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
         // Made beside the watched folder, so the rename is the one step that touches the watched
         // entries.
         t.makeFile("outside");
         std::rename((t / "outside").c_str(), (t / "watched/inside").c_str());
       },
       true, false},
      {"write",
       [](const TempFolder& t) {
         const int fd = open((t / "watched/file").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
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
      {"the folder deleted",
       [](const TempFolder& t) { std::filesystem::remove_all(t / "watched"); }, true, true},
      {"the folder renamed",
       [](const TempFolder& t) { std::rename((t / "watched").c_str(), (t / "elsewhere").c_str()); },
       false, true},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own tree, built before the watch starts: some actions remove or rename
    // the folder, and the events of building it must not count.
    const TempFolder fresh;
    prepare(fresh);
    FolderWatch watch;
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
  watch.watch(temp / "watched");
  temp.makeFile("watched/before-switch");
  // The event for before-switch is still unread when the watch moves on, so readEvents() has to
  // tell the old folder's events from those of the new one.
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
  // Removes just the link; the folder and its entries stay. Gone therefore refers to the path
  // given to watch(), not to the folder it led to.
  unlink((temp / "link").c_str());
  EXPECT_TRUE(watch.readEvents().folderGone);
}

TEST_F(FolderWatchTest, WithoutRoomForAWatchTheModificationTimeStandsIn) {
  tallyrix::testing::InjectedFaultsInUse faults;
  // ENOSPC is what inotify_add_watch gives when the user's limit of watches is reached.
  faults.fail(tallyrix::testing::InjectedFaults::Call::InotifyAddWatch, ENOSPC);
  FolderWatch watch;
  ASSERT_EQ(watch.watch(temp / "watched"), WatchMode::ModificationTime);
  EXPECT_FALSE(watch.checkModificationTime().contentsChanged);
  // A file's mode is kept with the file, so the folder's own modification time does not move.
  chmod((temp / "watched/file").c_str(), 0600);
  EXPECT_FALSE(watch.checkModificationTime().contentsChanged);
  // Nudge the clock past the file system's timestamp granularity.
  timespec past[2] = {{1, 0}, {1, 0}};
  utimensat(AT_FDCWD, (temp / "watched").c_str(), past, 0);
  temp.makeFile("watched/new");
  EXPECT_TRUE(watch.checkModificationTime().contentsChanged);
  // The check before took over the new time as it reported it, so one change is told once.
  EXPECT_FALSE(watch.checkModificationTime().contentsChanged);
  std::filesystem::remove_all(temp / "watched");
  EXPECT_TRUE(watch.checkModificationTime().folderGone);
}

TEST_F(FolderWatchTest, AFolderThatIsNotThereIsNotWatched) {
  FolderWatch watch;
  EXPECT_EQ(watch.watch(temp / "missing"), WatchMode::None);
  // An existing path is not enough: a plain file is turned down as well.
  EXPECT_EQ(watch.watch(temp / "watched/file"), WatchMode::None);
}

}  // namespace
}  // namespace tallyrix::platform
