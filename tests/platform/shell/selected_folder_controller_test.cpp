// SPDX-License-Identifier: MIT
// The selected folder's life, step by step: real folders, real inotify and real workers,
// but the time set by the test and each job run when the test says, so that every order
// in which answers, notices and time can come is tried on purpose.
#include "platform/shell/selected_folder_controller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/shell/stepped_controller.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using namespace std::chrono_literals;
using Shown = testing::RecordingTree::Shown;

void run(bool ok, const std::string& what) {
  if (!ok) FAIL() << "cannot " << what << ": " << std::strerror(errno);
}
void moveTo(const std::string& from, const std::string& to) {
  run(std::rename(from.c_str(), to.c_str()) == 0, "move " + from);
}
void removeFile(const std::string& path) { run(unlink(path.c_str()) == 0, "remove " + path); }
int filesIn(const std::string& folder) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_directory()) ++files;
  }
  return files;
}

class SelectedFolder : public ::testing::Test {
 protected:
  SelectedFolder() {
    tree.attach(controller);
    controller.setFileList(&tree.list);
    temp.makeFolder("watched/sub");
    temp.makeFile("watched/a.txt");
    temp.makeFile("watched/b.doc");
    temp.makeFile("other/c.txt");
  }
  // The list keeps the process's current directory on the folder it shows; the test's
  // folders go away.
  void TearDown() override { ASSERT_EQ(chdir("/"), 0); }

  std::string watched() const { return temp / "watched"; }

  // Selects the folder at `path` as the tree's search does, the nodes on the way read,
  // and lets its preparation come. What was shown before is forgotten.
  void select(const std::string& path) {
    const LatestRequest::Number search = controller.findFolder(path);
    while (!controller.searchEnded(search) && jobs.waiting() > 0) jobs.runNext();
    ASSERT_TRUE(controller.found(search)) << path;
    jobs.runAll();
    ASSERT_FALSE(controller.preparing());
    tree.shown.clear();
  }
  ShellNode& nodeOf(const std::string& path) {
    ShellNode* node = findNodeForPath(*tree.computer(), path, [&](ShellNode& unread) {
      tree.setChildren(unread, readChildren(unread, collation));
    });
    if (node == nullptr) throw std::runtime_error("no node for " + path);
    return *node;
  }

  // Lets `duration` pass, with every wake-up the controller asks for on the way; the jobs
  // they post wait.
  void pass(TimeSource::Clock::duration duration) {
    const TimeSource::Clock::time_point end = time.now() + duration;
    while (tree.wake && *tree.wake <= end) {
      time.set(std::max(time.now(), *tree.wake));
      controller.timeReached();
    }
    time.set(end);
  }
  // What a user sees once the window has settled: the notices that inotify holds reach
  // the controller, the time that refreshes wait passes, and every job runs, until
  // nothing more comes.
  void settle() {
    for (int round = 0; round < 100; ++round) {
      controller.noticesArrived();
      pass(3s);
      if (jobs.waiting() == 0) return;
      jobs.runAll();
    }
    FAIL() << "the controller never settles";
  }

  testing::TempFolder temp;
  Collation collation = Collation::forLocale("root");
  testing::SetTime time;
  testing::SteppedJobs jobs;
  testing::RecordingTree tree{collation};
  SelectedFolderController controller{tree, jobs, time, collation};
};

// Each change of the folder's entries gives one refresh, with what the folder then holds;
// what changes no entry of it gives none.
TEST_F(SelectedFolder, EachChangeOfTheFoldersEntriesIsShownAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempFolder&)> change;
    std::optional<int> files;  // none: no refresh
  };
  const auto newTime = [](const std::string& path) {
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
  };
  const std::vector<Case> cases = {
      {"a file created", [](auto& t) { t.makeFile("watched/new.md"); }, 3},
      {"a file deleted", [](auto& t) { removeFile(t / "watched/a.txt"); }, 1},
      {"a file moved out", [](auto& t) { moveTo(t / "watched/a.txt", t / "other/a.txt"); }, 1},
      {"a file moved in", [](auto& t) { moveTo(t / "other/c.txt", t / "watched/c.txt"); }, 3},
      {"a file renamed inside", [](auto& t) { moveTo(t / "watched/a.txt", t / "watched/z.txt"); },
       2},
      {"a subfolder made", [](auto& t) { t.makeFolder("watched/sub2"); }, 2},
      {"a file written", [](auto& t) { std::ofstream(t / "watched/a.txt") << "more"; }, {}},
      {"a file's time", [&](auto& t) { newTime(t / "watched/a.txt"); }, {}},
      {"a file's mode",
       [](auto& t) { ASSERT_EQ(chmod((t / "watched/a.txt").c_str(), 0600), 0); },
       {}},
      {"the folder's time", [&](auto& t) { newTime(t / "watched"); }, {}},
      {"a file one level down", [](auto& t) { t.makeFile("watched/sub/deep.txt"); }, {}},
      {"a file beside the folder", [](auto& t) { t.makeFile("other/beside.txt"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder t;
    t.makeFolder("watched/sub");
    t.makeFile("watched/a.txt");
    t.makeFile("watched/b.doc");
    t.makeFile("other/c.txt");
    select(t / "watched");
    c.change(t);
    settle();
    std::vector<Shown> expected;
    if (c.files) expected.push_back({t / "watched", *c.files});
    EXPECT_EQ(tree.shown, expected);
    ASSERT_EQ(chdir("/"), 0);
  }
}

// A change that comes while the folder is being read may not be in what the read found:
// the folder is read again once that read is shown, never left as it was.
TEST_F(SelectedFolder, AChangeWhileTheFolderIsBeingReadIsShownAfterIt) {
  struct Case {
    const char* name;
    bool firstRead;  // the read of a newly selected folder, or a refresh's
  };
  for (const Case c : {Case{"a refresh", false}, Case{"the first read", true}}) {
    SCOPED_TRACE(c.name);
    select(temp / "other");
    if (c.firstRead) {
      controller.nodeSelected(&nodeOf(watched()));
    } else {
      select(watched());
      temp.makeFile("watched/one.md");
      controller.noticesArrived();
      pass(RefreshPacer::firstDelay);
    }
    ASSERT_EQ(jobs.waiting(), 1u);
    const int before = filesIn(watched());
    jobs.runWork();  // the folder is read ...
    temp.makeFile(std::string("watched/late-") + (c.firstRead ? "1" : "2") + ".md");
    controller.noticesArrived();
    pass(5s);  // ... and the next refresh waits for that read
    EXPECT_EQ(jobs.waiting(), 0u);
    jobs.deliver();
    ASSERT_FALSE(tree.shown.empty());
    EXPECT_EQ(tree.shown.front(), (Shown{watched(), before}));
    settle();
    EXPECT_EQ(tree.shown.back(), (Shown{watched(), before + 1}));
    EXPECT_LE(tree.shown.size(), 2u);
    tree.shown.clear();
  }
}

// Changes that keep coming are shown at a growing interval, not one refresh each, and the
// last state is always shown.
TEST_F(SelectedFolder, ABurstOfChangesIsPacedAndEndsOnTheLastState) {
  select(watched());
  for (int i = 0; i < 300; ++i) {
    temp.makeFile("watched/burst-" + std::to_string(i));
    controller.noticesArrived();
    pass(10ms);
    jobs.runAll();
  }
  settle();
  ASSERT_FALSE(tree.shown.empty());
  EXPECT_EQ(tree.shown.back(), (Shown{watched(), 302}));
  EXPECT_LT(tree.shown.size(), 10u) << "three seconds of changes, refreshed";
  EXPECT_GT(tree.shown.size(), 2u) << "the folder shown only at the end of the burst";
}

// A selection made while the one before is still being prepared overtakes it: the earlier
// answer is never shown, and its folder is not watched.
TEST_F(SelectedFolder, ALaterSelectionOvertakesAPreparationOnItsWay) {
  select(temp / "other");
  controller.nodeSelected(&nodeOf(watched()));
  controller.nodeSelected(&nodeOf(temp / "other"));
  ASSERT_EQ(jobs.waiting(), 2u);
  jobs.runNext();  // the later first
  jobs.runNext();
  EXPECT_EQ(tree.shown, (std::vector<Shown>{{temp / "other", 1}}));
  EXPECT_EQ(controller.selectedFolderPath(), temp / "other");

  temp.makeFile("watched/unseen.md");
  settle();
  EXPECT_EQ(tree.shown.size(), 1u) << "the overtaken folder is watched";
  temp.makeFile("other/seen.md");
  settle();
  EXPECT_EQ(tree.shown.back(), (Shown{temp / "other", 2}));
}

// The selected folder gone: its nearest ancestor that still exists is selected and shown.
TEST_F(SelectedFolder, TheFolderGoneGivesWayToItsNearestExistingAncestor) {
  struct Case {
    const char* name;
    const char* selected;
    std::function<void(const testing::TempFolder&)> remove;
    const char* ancestor;
  };
  const std::vector<Case> cases = {
      {"deleted", "gone", [](auto& t) { std::filesystem::remove_all(t / "gone"); }, ""},
      {"moved away", "gone", [](auto& t) { moveTo(t / "gone", t / "elsewhere"); }, ""},
      {"deleted with its parent", "up/gone", [](auto& t) { std::filesystem::remove_all(t / "up"); },
       ""},
      {"its parent moved", "up/gone", [](auto& t) { moveTo(t / "up", t / "moved"); }, ""},
      {"deleted below a parent that stays", "up/gone",
       [](auto& t) { std::filesystem::remove_all(t / "up/gone"); }, "/up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder t;
    t.makeFile(std::string(c.selected) + "/a.txt");
    t.makeFile("up/b.txt");
    t.makeFile("top.txt");
    select(t / c.selected);
    c.remove(t);
    settle();
    const std::string ancestor = t.path() + c.ancestor;
    EXPECT_EQ(controller.selectedFolderPath(), ancestor);
    ASSERT_FALSE(tree.shown.empty());
    EXPECT_EQ(tree.shown.back().folder, ancestor);
    EXPECT_TRUE(tree.errors.empty()) << tree.errors.front();
    tree.shown.clear();
  }
}

// Another folder put under the selected path: the user still means the path.
TEST_F(SelectedFolder, AFolderPutInThePlaceOfTheSelectedOneIsShownInstead) {
  select(watched());
  moveTo(watched(), temp / "old");
  temp.makeFile("watched/only.md");
  settle();
  EXPECT_EQ(controller.selectedFolderPath(), watched());
  ASSERT_FALSE(tree.shown.empty());
  EXPECT_EQ(tree.shown.back(), (Shown{watched(), 1}));
  temp.makeFile("watched/then.md");
  settle();
  EXPECT_EQ(tree.shown.back(), (Shown{watched(), 2})) << "the new folder is watched";
}

// A look at the folder, or a rename, whose call never returns: one job waits for it, and
// the looks asked for meanwhile are merged into one that follows it; another folder is
// selected and shown as ever, and the late answers change nothing.
TEST_F(SelectedFolder, ALookOrARenameThatHangsHoldsUpNothingElse) {
  select(watched());
  ASSERT_EQ(chmod(watched().c_str(), 0700), 0);  // a look at the folder's permissions
  controller.noticesArrived();
  ASSERT_EQ(jobs.waiting(), 1u);
  for (const mode_t mode : {0750, 0755, 0700}) {
    ASSERT_EQ(chmod(watched().c_str(), mode), 0);
    controller.noticesArrived();
    pass(3s);
  }
  EXPECT_EQ(jobs.waiting(), 1u) << "one look at a time";
  ShellNode& other = nodeOf(temp / "other");
  controller.renameAsked(other, "renamed");
  ASSERT_EQ(jobs.waiting(), 2u);

  controller.nodeSelected(&nodeOf(temp.path()));
  ASSERT_EQ(jobs.waiting(), 3u);
  jobs.runWork(2);
  jobs.deliver();
  EXPECT_EQ(tree.shown, (std::vector<Shown>{{temp.path(), 0}}));
  EXPECT_FALSE(controller.preparing());

  jobs.runAll();  // the answers that hung come at last
  settle();
  EXPECT_EQ(controller.selectedFolderPath(), temp.path());
  EXPECT_EQ(tree.shown.back(), (Shown{temp.path(), 0}));
  EXPECT_EQ(other.name(), "renamed");
  EXPECT_TRUE(tree.errors.empty()) << tree.errors.front();
}

// A drive that never answers, chosen again and again: a folder selected again while its
// preparation is on its way waits for that one, the drive holds a few workers however many
// of its folders are chosen, and another drive's folder is shown meanwhile.
TEST_F(SelectedFolder, ADriveThatNeverAnswersHoldsAFewWorkersHoweverOftenChosen) {
  for (int i = 0; i < 10; ++i) temp.makeFolder("hung/d" + std::to_string(i));
  select(temp / "other");
  ShellNode& hung = nodeOf(temp / "hung/d0");
  ShellNode& other = nodeOf(temp / "other");
  for (int i = 0; i < 300; ++i) {
    controller.nodeSelected(&hung);
    controller.nodeSelected(&other);
    jobs.runWork(jobs.waiting() - 1);  // the other folder answers, the hung one never
    jobs.deliver();
  }
  EXPECT_EQ(jobs.waiting(), 1u) << "one preparation of the folder that hangs";
  EXPECT_EQ(tree.shown.back(), (Shown{temp / "other", 1}));

  for (int i = 1; i < 10; ++i)
    controller.nodeSelected(&nodeOf(temp / ("hung/d" + std::to_string(i))));
  EXPECT_EQ(jobs.waiting(), SelectedFolderController::workersPerDrive);
  controller.nodeSelected(tree.computer());  // on no drive
  ASSERT_EQ(jobs.waiting(), SelectedFolderController::workersPerDrive + 1);
  jobs.runWork(jobs.waiting() - 1);
  jobs.deliver();
  EXPECT_EQ(controller.selectedNode(), tree.computer());
  EXPECT_FALSE(controller.preparing());

  // The drive answers at last: what waited for it and is still wanted follows.
  controller.nodeSelected(&nodeOf(temp / "hung/d9"));
  jobs.runAll();
  EXPECT_EQ(tree.shown.back(), (Shown{temp / "hung/d9", 0}));
  EXPECT_FALSE(controller.preparing());
  EXPECT_TRUE(tree.errors.empty()) << tree.errors.front();
}

// The folder the list still shows, selected again after one whose preparation never came:
// what changed in it meanwhile, unwatched, is shown.
TEST_F(SelectedFolder, AFolderSelectedAgainShowsWhatChangedWhileItWasNotSelected) {
  temp.makeFolder("hung");
  for (const bool hangs : {true, false}) {
    SCOPED_TRACE(hangs ? "after a folder that hangs" : "after a folder shown");
    select(temp / "other");
    const int before = filesIn(temp / "other");
    controller.nodeSelected(&nodeOf(hangs ? temp / "hung" : watched()));
    if (!hangs) jobs.runAll();
    temp.makeFile("other/later" + std::to_string(before) + ".md");
    controller.nodeSelected(&nodeOf(temp / "other"));
    jobs.runWork(jobs.waiting() - 1);  // the folder that hangs never answers
    jobs.deliver();
    settle();
    EXPECT_EQ(tree.shown.back(), (Shown{temp / "other", before + 1}));
  }
}

// No thread to read the folder on: the error box says so, and nothing waits for ever.
TEST_F(SelectedFolder, NoThreadForAPreparationIsSaid) {
  select(temp / "other");
  jobs.refuse = true;
  controller.nodeSelected(&nodeOf(watched()));
  ASSERT_EQ(tree.errors.size(), 1u);
  EXPECT_EQ(tree.errors[0].rfind("No folder can be read: ", 0), 0u) << tree.errors[0];
  EXPECT_FALSE(controller.preparing());
  jobs.refuse = false;
  controller.nodeSelected(&nodeOf(temp / "other"));
  jobs.runAll();
  EXPECT_EQ(tree.shown.back(), (Shown{temp / "other", 1}));
}

// More events than inotify queues: the overflow says only that something happened, which
// is one refresh with what the folder holds at the end.
TEST_F(SelectedFolder, AQueueOverflowRefreshesOnceOnTheLastState) {
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  int limit = 0;
  if (!(limitFile >> limit) || limit <= 0 || limit > 100000) {
    GTEST_SKIP() << "no inotify queue limit small enough to pass";
  }
  select(watched());
  for (int i = 0; i <= limit; ++i) temp.makeFile("watched/many-" + std::to_string(i));
  settle();
  EXPECT_EQ(tree.shown, (std::vector<Shown>{{watched(), limit + 3}}));
  temp.makeFile("watched/after.md");
  settle();
  EXPECT_EQ(tree.shown.back(), (Shown{watched(), limit + 4})) << "still watched after it";
}

// The computer is no folder to watch: selected, it shows the folder the list shows, and a
// change in the folder watched before gives nothing.
TEST_F(SelectedFolder, NothingIsWatchedWhileTheComputerIsSelected) {
  select(watched());
  controller.nodeSelected(tree.computer());
  jobs.runAll();
  EXPECT_EQ(tree.shown, (std::vector<Shown>{{watched(), 2}}));
  EXPECT_EQ(controller.watchMode(), WatchMode::None);
  temp.makeFile("watched/while-computer.txt");
  settle();
  EXPECT_EQ(tree.shown.size(), 1u);
}

// A preparation that takes long shows the busy pointer until it is shown.
TEST_F(SelectedFolder, ALongPreparationShowsTheBusyPointerUntilItIsShown) {
  select(temp / "other");
  controller.nodeSelected(&nodeOf(watched()));
  pass(SelectedFolderController::busyAfter / 2);
  EXPECT_FALSE(tree.busyShown);
  pass(SelectedFolderController::busyAfter);
  EXPECT_TRUE(tree.busyShown);
  jobs.runAll();
  EXPECT_FALSE(tree.busyShown);
  EXPECT_EQ(tree.shown.back(), (Shown{watched(), 2}));
}

}  // namespace
}  // namespace tallyrix::platform
