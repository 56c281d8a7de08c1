// SPDX-License-Identifier: MIT
// A network drive whose server has stopped answering (a FUSE mount with no server behind
// it): selecting it holds up nothing. The window answers meanwhile, shows the next folder
// selected, keeps showing it when the dead server's answer finally comes, and the
// process ends while a read of a drive still hangs. In a child process with a mount
// namespace of its own, so that no other process sees the mounts.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/qt/tree/shell_tree_view.h"
#include "tests/support/child_process_test.h"
#include "tests/support/dead_fuse_mount.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timer_lateness.h"
#include "tests/support/wait_until.h"
#include "tests/ui/shown_summary.h"
#include "ui/Unit1.h"

namespace tallyrix::ui {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
using testing::worstLatenessOfATimer;

int threadCount() {
  int threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

TEST(DeadDrive, TheWindowGoesOnAndShowsTheNextFolder) {
  if (const auto whyNot = testing::whyNoDeadFuseMount()) {
    if (testing::deadFuseMountRequired()) FAIL() << *whyNot;
    GTEST_SKIP() << *whyNot;
  }
  // LeakSanitizer stops every thread at exit to look for leaks, and a thread waiting on
  // a dead FUSE server never stops: the child, which ends with one, goes unchecked.
  EXPECT_EQ(
      testing::runChildProcessTest("DeadDriveInChildProcess.TheWindowGoesOnAndShowsTheNextFolder",
                                   "/", false, {{"ASAN_OPTIONS", "detect_leaks=0"}}),
      "");
}

TEST(DeadDriveInChildProcess, TheWindowGoesOnAndShowsTheNextFolder) {
  if (const auto why = testing::enterPrivateMountNamespace()) FAIL() << *why;
  // Drives under /tmp are system mounts the tree leaves out; /mnt is ours in here.
  ASSERT_EQ(mount("tallyrix-test", "/mnt", "tmpfs", 0, nullptr), 0);
  ASSERT_EQ(mkdir("/mnt/dead", 0755), 0);
  ASSERT_EQ(mkdir("/mnt/hung", 0755), 0);
  testing::DeadFuseMount dead("/mnt/dead");
  ASSERT_TRUE(dead.mounted()) << dead.whyNot();
  // Never closed: it hangs as the process ends.
  auto* hung = new testing::DeadFuseMount("/mnt/hung");
  ASSERT_TRUE(hung->mounted()) << hung->whyNot();

  testing::TempFolder folder;
  for (const char* name : {"start/x.y", "shown/a.txt", "shown/b.txt", "shown/c.doc"}) {
    folder.makeFile(name);
  }
  testing::enterFolder(folder / "start");
  auto window = std::make_unique<TForm1>();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  TShellTreeView& tree = *window->ShellTreeView1;

  ASSERT_TRUE(tree.selectFolder("/mnt/dead"));
  EXPECT_EQ(tree.selectedFolderPath(), "/mnt/dead");  // the selection moves at once
  tree.expand(tree.currentIndex());                   // its subfolders are read on a worker too
  EXPECT_EQ(tree.model()->index(0, 0, tree.currentIndex()).data().toString(), QStringLiteral("…"));
  EXPECT_LT(worstLatenessOfATimer(1s), testing::allowedTimerLateness);
  EXPECT_TRUE(tree.preparing());
  EXPECT_EQ(window->Labeldir->text().toStdString(), summaryOf(folder / "start", 1, 1));

  ASSERT_TRUE(tree.selectFolder(folder / "shown"));
  ASSERT_TRUE(tree.waitForChange(30s));
  const std::string shown = summaryOf(folder / "shown", 3, 2);
  EXPECT_EQ(window->Labeldir->text().toStdString(), shown);

  // The dead server's answer, a failure, comes after another folder was chosen: the
  // folder's later changes are still shown, and the answer is not.
  dead.closeDescriptor();
  folder.makeFile("shown/d.md");
  const std::string changed = summaryOf(folder / "shown", 4, 3);
  EXPECT_TRUE(waitUntil([&] { return window->Labeldir->text().toStdString() == changed; }, 30000))
      << window->Labeldir->text().toStdString();
  EXPECT_FALSE(tree.preparing());

  // The parent sees this process end while a worker waits on the other drive.
  ASSERT_TRUE(tree.selectFolder("/mnt/hung"));
  EXPECT_TRUE(tree.preparing());

  // Chosen again and again, the drive that hangs holds the one thread it has, and the
  // other folder is shown each time as ever.
  const int threadsBefore = threadCount();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(tree.selectFolder(i % 2 == 0 ? folder / "shown" : std::string("/mnt/hung")));
  }
  EXPECT_LT(threadCount(), threadsBefore + 40) << "a thread for each time it was chosen";
  folder.makeFile("shown/e.md");
  ASSERT_TRUE(tree.selectFolder(folder / "shown"));
  const std::string withTheNewFile = summaryOf(folder / "shown", 5, 3);
  EXPECT_TRUE(
      waitUntil([&] { return window->Labeldir->text().toStdString() == withTheNewFile; }, 30000))
      << window->Labeldir->text().toStdString();
  window.reset();
  testing::enterFolder("/");
}

}  // namespace
}  // namespace tallyrix::ui
