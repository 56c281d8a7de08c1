// SPDX-License-Identifier: MIT
// FOLDER from the command line on a drive that answers late or never: the window opens in
// time on the working directory, and the folder is selected, or said to fail, when its
// drive answers.
#include "ui/start_folder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "platform/files/current_directory.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "tests/support/child_process_test.h"
#include "tests/support/dead_fuse_mount.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "ui/Unit1.h"
#include "ui/start_up.h"

namespace tallyrix::ui {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// The first answer that comes, waited for as the program's window does.
StartFolder::Answer lateAnswerOf(StartFolder& folder) {
  StartFolder::Answer answer;
  waitUntil(
      [&] {
        if (!answer.arrived) answer = folder.takeLateAnswer();
        return answer.arrived;
      },
      30000);
  return answer;
}

TEST(StartFolder, AFolderThatAnswersInTimeIsEnteredAndOneThatFailsIsSaid) {
  testing::TempFolder t;
  t.makeFolder("given");
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(t.path());
  StartFolder given("given");
  EXPECT_EQ(given.enterWithin(30s), StartFolder::Outcome::Entered);
  EXPECT_EQ(platform::currentDirectory(), t / "given");

  ::testing::internal::CaptureStderr();
  StartFolder missing("missing");
  EXPECT_EQ(missing.enterWithin(30s), StartFolder::Outcome::Failed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tallyrix: cannot enter missing: No such file or directory\n");
  EXPECT_EQ(platform::currentDirectory(), t / "given");
}

// A slow drive: the window opens on the working directory, and FOLDER is selected in the
// tree once it answers.
TEST(StartFolder, AFolderThatAnswersLateIsSelectedWhenItDoes) {
  testing::TempFolder t;
  t.makeFile("start/a.txt");
  t.makeFile("slow/b.doc");
  t.makeFile("slow/c.doc");
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(t / "start");
  testing::InjectedFaultsInUse faults;
  faults.hold(testing::InjectedFaults::Call::ChangeDirectory, "slow");
  StartFolder slow(t / "slow");
  EXPECT_EQ(slow.enterWithin(100ms), StartFolder::Outcome::Late);
  std::unique_ptr<TForm1> window(&openMainWindow(false));
  EXPECT_EQ(platform::currentDirectory(), t / "start");
  EXPECT_TRUE(window->Labeldir->text().endsWith(
      QStringLiteral("всего файлов: 1; различных расширений: 1")));
  EXPECT_FALSE(slow.takeLateAnswer().arrived);

  faults.release();
  const StartFolder::Answer answer = lateAnswerOf(slow);
  ASSERT_EQ(answer.path, t / "slow");
  selectInTree(*answer.path);
  EXPECT_TRUE(waitUntil([&] {
    return window->Labeldir->text().endsWith(
        QStringLiteral("всего файлов: 2; различных расширений: 1"));
  })) << window->Labeldir->text().toStdString();
  EXPECT_EQ(window->ShellTreeView1->selectedFolderPath(), t / "slow");
  window.reset();
  testing::enterFolder("/");
}

TEST(StartFolder, AFolderOnADeadDriveKeepsNoWindowWaiting) {
  if (const auto whyNot = testing::whyNoDeadFuseMount()) {
    if (testing::deadFuseMountRequired()) FAIL() << *whyNot;
    GTEST_SKIP() << *whyNot;
  }
  EXPECT_EQ(testing::runChildProcessTest(
                "StartFolderInChildProcess.AFolderOnADeadDriveKeepsNoWindowWaiting", "/", false,
                {{"ASAN_OPTIONS", "detect_leaks=0"}}),
            "");
}

TEST(StartFolderInChildProcess, AFolderOnADeadDriveKeepsNoWindowWaiting) {
  if (const auto why = testing::enterPrivateMountNamespace()) FAIL() << *why;
  ASSERT_EQ(mount("tallyrix-test", "/mnt", "tmpfs", 0, nullptr), 0);
  ASSERT_EQ(mkdir("/mnt/dead", 0755), 0);
  testing::DeadFuseMount dead("/mnt/dead");
  ASSERT_TRUE(dead.mounted()) << dead.whyNot();
  testing::TempFolder t;
  t.makeFile("start/a.txt");
  testing::enterFolder(t / "start");

  StartFolder onTheDeadDrive("/mnt/dead");
  EXPECT_EQ(onTheDeadDrive.enterWithin(1s), StartFolder::Outcome::Late);
  std::unique_ptr<TForm1> window(&openMainWindow(false));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(window->Labeldir->text().endsWith(
      QStringLiteral("всего файлов: 1; различных расширений: 1")));

  ::testing::internal::CaptureStderr();
  dead.closeDescriptor();  // the server goes: the folder fails at last
  const StartFolder::Answer answer = lateAnswerOf(onTheDeadDrive);
  EXPECT_TRUE(answer.arrived);
  EXPECT_EQ(answer.path, std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("tallyrix: cannot enter /mnt/dead: ", 0),
            0u);
  EXPECT_EQ(platform::currentDirectory(), t / "start");
  window.reset();
  testing::enterFolder("/");
}

}  // namespace
}  // namespace tallyrix::ui
