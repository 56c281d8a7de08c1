// SPDX-License-Identifier: MIT
// The window's thread waits on no file system: while the tree follows its folders
// (selected, changed, renamed, deleted, looked at every 2 s, unmounted), every call that
// may wait on one comes from a worker; and a call that hangs holds up nothing but the
// worker that made it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/tree/shell_tree_view.h"
#include "tests/platform/qt/tree/tree_test_support.h"
#include "tests/support/child_process_test.h"
#include "tests/support/injected_faults.h"
#include "tests/support/message_box_closer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timer_lateness.h"
#include "tests/support/wait_until.h"

namespace tallyrix::platform {
namespace {

using namespace std::chrono_literals;
using testing::CountedRefreshes;
using testing::InjectedFaults;
using testing::InjectedFaultsInUse;
using testing::leaveTestFolders;
using testing::MessageBoxCloser;
using testing::settled;
using testing::TempFolder;
using testing::waitUntil;
using testing::worstLatenessOfATimer;
using Call = InjectedFaults::Call;

// What the window's thread may do: read the inotify descriptor and the mount table (and
// rewind it to read it again), which never wait on a server, and move the process's
// current directory, which only it can, to the folder the file list's preparation has
// just read (fchdir on the descriptor it read through, no path looked up).
bool allowedOnTheWindowsThread(const InjectedFaults::NotedCall& noted) {
  if (noted.path == "/proc/self/mountinfo") {
    return noted.call == Call::OpenAt || noted.call == Call::ReadDescriptor ||
           noted.call == Call::SeekDescriptor;
  }
  if (noted.call == Call::ReadDescriptor) return noted.path.empty();
  return noted.call == Call::ChangeDirectoryTo;
}

// The calls the window's thread made that it may not, one a line.
std::string forbiddenCalls(const InjectedFaults& faults) {
  static const char* const names[] = {
      "openat", "read",          "getdents64",        "fstatat",   "chdir",    "fchdir",
      "getcwd", "inotify_init1", "inotify_add_watch", "renameat2", "realpath", "readlinkat",
      "lseek",  "ioctl"};
  std::ostringstream calls;
  for (const InjectedFaults::NotedCall& noted : faults.notedCalls()) {
    if (!allowedOnTheWindowsThread(noted)) {
      calls << names[static_cast<int>(noted.call)] << " \"" << noted.path << "\"\n";
    }
  }
  return calls.str();
}

void setModificationTimeInThePast(const std::string& path) {
  const timespec past[2] = {{1, 0}, {1, 0}};  // so that the next change shows in the time
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
}

// The tree in a shown window, wired to the real refresh.
struct ShownTree {
  QWidget window;
  TShellTreeView* tree = new TShellTreeView(&window);
  CountedRefreshes refreshes{*tree};

  ShownTree() {
    window.resize(400, 600);
    tree->resize(400, 600);
    tree->createRoot();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) qFatal("window not exposed");
  }
  void shows(const std::string& path) {
    ASSERT_TRUE(tree->selectFolder(path));
    ASSERT_TRUE(settled(*tree));
    EXPECT_EQ(refreshes.list.currentFolder(), path);
  }
};

class WindowsThread : public ::testing::Test {
 protected:
  void SetUp() override { leaveTestFolders(); }
};

TEST_F(WindowsThread, MakesNoFileSystemCallWhileTheTreeFollowsItsFolders) {
  TempFolder temp;
  temp.makeFile("a/b/shown/one.txt");
  temp.makeFolder("a/b/taken");
  temp.makeFile("a/timed/x.txt");
  InjectedFaultsInUse faults;
  ShownTree shown;
  faults.noteCallsOn(std::this_thread::get_id());

  // Found through nodes not read yet.
  shown.shows(temp / "a/b/shown");

  temp.makeFile("a/b/shown/two.txt");
  EXPECT_TRUE(waitUntil([&] { return shown.refreshes.lastItemCount == 2; }));

  int changes = shown.refreshes.count;
  ASSERT_EQ(chmod((temp / "a/b/shown").c_str(), 0700), 0);
  EXPECT_TRUE(waitUntil([&] { return shown.refreshes.count == changes + 1; }));

  TShellTreeView& tree = *shown.tree;
  tree.model()->setData(tree.currentIndex(), QString("renamed"), Qt::EditRole);
  EXPECT_TRUE(waitUntil([&] { return tree.selectedFolderPath() == temp / "a/b/renamed"; }));
  ASSERT_TRUE(settled(tree));
  EXPECT_EQ(shown.refreshes.list.currentFolder(), temp / "a/b/renamed");

  {
    MessageBoxCloser closer;
    tree.model()->setData(tree.currentIndex(), QString("taken"), Qt::EditRole);
    EXPECT_TRUE(waitUntil([&] { return closer.shown.size() == 1; }));
    EXPECT_EQ(tree.selectedFolderPath(), temp / "a/b/renamed");
  }

  std::filesystem::remove_all(temp / "a/b/renamed");
  EXPECT_TRUE(waitUntil([&] { return tree.selectedFolderPath() == temp / "a/b"; }))
      << tree.selectedFolderPath();

  // Without a watch left, the folder's modification time is looked at every 2 s.
  faults.fail(Call::InotifyAddWatch, ENOSPC);
  shown.shows(temp / "a/timed");
  EXPECT_EQ(tree.watchMode(), WatchMode::ModificationTime);
  setModificationTimeInThePast(temp / "a/timed");
  changes = shown.refreshes.count;
  temp.makeFile("a/timed/y.txt");
  EXPECT_TRUE(waitUntil([&] { return shown.refreshes.count == changes + 1; }, 6000));
  EXPECT_EQ(shown.refreshes.lastItemCount, 2);

  EXPECT_EQ(forbiddenCalls(faults), "");
}

// A file selected in the list while the next folder is prepared: the preparation was made
// for the list as it was, and the folder is read again, on a worker too.
TEST_F(WindowsThread, MakesNoFileSystemCallWhenAFileIsSelectedWhileTheFolderIsPrepared) {
  TempFolder temp;
  temp.makeFile("start/x.txt");
  temp.makeFile("start/y.txt");  // the refresh leaves the last selected
  temp.makeFile("next/a.txt");
  temp.makeFile("next/b.txt");
  InjectedFaultsInUse faults;
  ShownTree shown;
  shown.shows(temp / "start");
  const int changes = shown.refreshes.count;

  faults.hold(Call::ChangeDirectory, temp / "next");
  ASSERT_TRUE(shown.tree->selectFolder(temp / "next"));
  ASSERT_TRUE(waitUntil([&] { return faults.heldCount() == 1; }));
  shown.refreshes.list.selectItem(0);
  faults.noteCallsOn(std::this_thread::get_id());
  faults.release();
  ASSERT_TRUE(settled(*shown.tree));

  EXPECT_EQ(shown.refreshes.list.currentFolder(), temp / "next");
  EXPECT_EQ(shown.refreshes.lastItemCount, 2);
  EXPECT_EQ(shown.refreshes.count, changes + 1);
  EXPECT_EQ(forbiddenCalls(faults), "");
}

// A mount detached under the selected folder: only the mount table tells, and the folder
// is then looked up. In a mount namespace and a process of the test's own.
TEST_F(WindowsThread, MakesNoFileSystemCallWhenTheMountTableChanges) {
  const std::string failure = testing::runChildProcessTest(
      "WindowsThreadInChildProcess.MakesNoFileSystemCallWhenTheMountTableChanges", "/");
  if (failure.find("[  SKIPPED ]") != std::string::npos) {
    GTEST_SKIP() << "no mount namespace of the test's own (CAP_SYS_ADMIN)";
  }
  EXPECT_EQ(failure, "");
}

TEST(WindowsThreadInChildProcess, MakesNoFileSystemCallWhenTheMountTableChanges) {
  if (const auto why = testing::enterPrivateMountNamespace()) GTEST_SKIP() << *why;
  TempFolder temp;
  temp.makeFolder("point");
  if (mount("tallyrix-test", (temp / "point").c_str(), "tmpfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount";
  }
  temp.makeFile("point/inner/a.txt");
  InjectedFaultsInUse faults;
  ShownTree shown;
  shown.shows(temp / "point/inner");
  faults.noteCallsOn(std::this_thread::get_id());

  ASSERT_EQ(umount2((temp / "point").c_str(), MNT_DETACH), 0);
  EXPECT_TRUE(waitUntil([&] { return shown.tree->selectedFolderPath() == temp / "point"; }))
      << shown.tree->selectedFolderPath();
  ASSERT_TRUE(settled(*shown.tree));
  EXPECT_EQ(shown.refreshes.list.currentFolder(), temp / "point");

  EXPECT_EQ(forbiddenCalls(faults), "");
}

// The selected folder's drive stops answering after it was shown: the look the tree
// makes then hangs (held in the seam). The window answers, another folder is shown, and
// the look's answer, when it finally comes, changes nothing.
TEST_F(WindowsThread, ACallThatHangsHoldsUpNothingButItsWorker) {
  struct Case {
    const char* name;
    bool byModificationTime;  // watched by its modification time, looked at every 2 s
    Call held;
    std::function<void(TShellTreeView&, const TempFolder&)> act;
  };
  const std::vector<Case> cases = {
      {"the 2 s look", true, Call::StatAt, [](TShellTreeView&, const TempFolder&) {}},
      {"the look after a mode change", false, Call::StatAt,
       [](TShellTreeView&, const TempFolder& temp) {
         ASSERT_EQ(chmod((temp / "dying").c_str(), 0700), 0);
       }},
      {"a rename", false, Call::RenameAt,
       [](TShellTreeView& tree, const TempFolder&) {
         tree.model()->setData(tree.currentIndex(), QString("renamed"), Qt::EditRole);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.makeFile("dying/a.txt");
    temp.makeFile("other/b.txt");
    temp.makeFile("other/c.txt");
    InjectedFaultsInUse faults;
    if (c.byModificationTime) faults.fail(Call::InotifyAddWatch, ENOSPC);
    ShownTree shown;
    shown.shows(temp / "dying");
    TShellTreeView& tree = *shown.tree;

    faults.hold(c.held, temp / "dying");
    c.act(tree, temp);
    ASSERT_TRUE(waitUntil([&] { return faults.heldCount() == 1; }, 6000));
    // Past the next 2 s look too, which waits for the one that hangs.
    EXPECT_LT(worstLatenessOfATimer(2500ms), testing::allowedTimerLateness);
    EXPECT_EQ(faults.heldCount(), 1);

    shown.shows(temp / "other");
    EXPECT_EQ(shown.refreshes.lastItemCount, 2);
    const int changes = shown.refreshes.count;
    faults.release();
    QTest::qWait(300);
    EXPECT_EQ(tree.selectedFolderPath(), temp / "other");
    EXPECT_EQ(shown.refreshes.count, changes);
    EXPECT_EQ(shown.refreshes.list.currentFolder(), temp / "other");
  }
}

}  // namespace
}  // namespace tallyrix::platform
