/*
 * Changes real temporary folders behind a TShellTreeView and checks how often its list is
 * refreshed, what it then holds and which folder ends up selected. A test usually builds a
 * WatchedTree, which sets the refresh count to zero once the selection has settled, then acts on
 * the disk and lets the event loop run. Most wait twice: first for the expected state, then for
 * settleMs(), so that a refresh too many is caught as well. Injected faults play the part of
 * exhausted inotify limits and dead mounts. The test of a detached mount runs in a forked child
 * and sends its verdict back through a pipe.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"
#include "tests/tree/tree_test_support.h"

using namespace tallyrix::platform;
using namespace tallyrix::platform::testing;
using tallyrix::testing::InjectedFaults;
using tallyrix::testing::InjectedFaultsInUse;
using tallyrix::testing::TempFolder;

namespace {

// Long enough for a refresh that would come to have come, several times over.
int settleMs() {
  // Taken from the pacer's own first delay, so the wait grows with it if that delay is changed.
  return 4 * static_cast<int>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(RefreshPacer::firstDelay)
                     .count());
}

// /proc/sys/fs/inotify/max_queued_events; 0 where it cannot be read.
int queuedEventLimit() {
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  // A stream that failed to open leaves the variable untouched, so the starting 0 is what callers
  // then see.
  int value = 0;
  limit >> value;
  return value;
}

// Without O_CREAT the file has to exist already: a mistyped name ends the program instead of
// adding an entry, which would cause a refresh of its own.
void writeTo(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || write(fd, "more", 4) != 4) qFatal("cannot write %s", path.c_str());
  close(fd);
}

}  // namespace

// Qt Test runs each private slot as a test and calls init() before each of them and before each
// data row; a slot ending in _data supplies the rows of the one named like it.
class AutoRefreshTest : public QObject {
  Q_OBJECT

 private:
  // The tree with `temp/watched` selected: two files and a subfolder in it.
  struct WatchedTree {
    // The order of the members matters: the folder is made first and goes last, after the tree
    // that watches it, and the refresh counter, which refers to the tree, goes before the tree.
    TempFolder temp;
    TShellTreeView tree;
    CountedRefreshes refreshes{tree};

    WatchedTree() {
      temp.makeFolder("watched");
      temp.makeFolder("watched/sub");
      temp.makeFile("watched/a.txt");
      temp.makeFile("watched/b.doc");
      tree.createRoot();
      // QVERIFY would merely return from the constructor and let the test go on with a half-made
      // fixture, so a failure ends the program.
      if (!tree.selectFolder(watched()) || !settled(tree)) qFatal("temporary folder not shown");
      // Reset after settling, so the refresh caused by the selection itself is not counted in the
      // tests.
      refreshes.count = 0;
    }
    std::string watched() const { return temp / "watched"; }
  };

 private slots:
  void init() { leaveTestFolders(); }

  // Two files are there at the start, and filesAfter counts files alone: a new folder brings a
  // refresh but leaves the count at 2. Changes that leave the folder's own entries as they were,
  // such as a write, a chmod or a file one level down, bring none.
  void changesInsideTheSelectedFolder_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("filesAfter");
    QTest::newRow("create a file") << "create" << 1 << 3;
    QTest::newRow("delete a file") << "delete" << 1 << 1;
    QTest::newRow("rename a file") << "rename" << 1 << 2;
    QTest::newRow("create a folder") << "mkdir" << 1 << 2;
    QTest::newRow("write") << "write" << 0 << 2;
    QTest::newRow("touch") << "touch" << 0 << 2;
    QTest::newRow("chmod") << "chmod" << 0 << 2;
    QTest::newRow("one level down") << "deeper" << 0 << 2;
  }

  void changesInsideTheSelectedFolder() {
    QFETCH(QString, action);
    QFETCH(int, refreshes);
    QFETCH(int, filesAfter);
    WatchedTree w;
    const TempFolder& t = w.temp;
    if (action == "create") t.makeFile("watched/c.txt");
    if (action == "delete") QCOMPARE(unlink((t / "watched/a.txt").c_str()), 0);
    if (action == "rename") {
      QCOMPARE(std::rename((t / "watched/a.txt").c_str(), (t / "watched/z.md").c_str()), 0);
    }
    if (action == "mkdir") t.makeFolder("watched/newsub");
    if (action == "write") writeTo(t / "watched/a.txt");
    if (action == "touch")
      QCOMPARE(utimensat(AT_FDCWD, (t / "watched/a.txt").c_str(), nullptr, 0), 0);
    if (action == "chmod") QCOMPARE(chmod((t / "watched/a.txt").c_str(), 0600), 0);
    if (action == "deeper") t.makeFile("watched/sub/deep.txt");

    // Rows that expect no refresh skip this wait, which would pass at once; for them the fixed
    // wait below is the whole proof.
    if (refreshes > 0) QTRY_COMPARE(w.refreshes.count, refreshes);
    QTest::qWait(settleMs());
    QCOMPARE(w.refreshes.count, refreshes);
    QCOMPARE(w.refreshes.list.itemCount(), filesAfter);
    QCOMPARE(w.tree.selectedFolderPath(), w.watched());
    if (refreshes > 0) {
      QCOMPARE(w.refreshes.lastItemCount, filesAfter);  // read again, not kept from before
    }
  }

  void aRefreshAlsoRebuildsTheSelectedNodesChildren() {
    WatchedTree w;
    w.tree.expand(w.tree.currentIndex());
    // One row for "sub": the two files are no nodes of the tree. The branch is expanded first so
    // that its children are loaded and there is something to rebuild.
    QTRY_COMPARE(w.tree.model()->rowCount(w.tree.currentIndex()), 1);
    w.temp.makeFolder("watched/another");
    QTRY_COMPARE(w.tree.model()->rowCount(w.tree.currentIndex()), 2);
    QCOMPARE(w.refreshes.count, 1);
  }

  void nothingWhileTheComputerIsSelected() {
    WatchedTree w;
    // The top node is no folder on disk, and its caption comes back in place of a path. Selecting
    // it counts as one refresh, though the list keeps its contents.
    w.tree.setCurrentIndex(w.tree.model()->index(0, 0));
    QVERIFY(settled(w.tree));
    QCOMPARE(w.tree.selectedFolderPath(), std::string("Компьютер"));
    QCOMPARE(w.refreshes.count, 1);
    // The list still shows the folder watched before.
    QCOMPARE(w.refreshes.list.currentFolder(), w.watched());
    // The folder is still shown but no longer watched, so the count stays at the 1 from the change
    // of selection.
    w.temp.makeFile("watched/while-computer.txt");
    QTest::qWait(settleMs());
    QCOMPARE(w.refreshes.count, 1);
  }

  void aBurstOfCreatesGivesAFewRefreshesAndEndsOnTheFinalContents() {
    WatchedTree w;
    constexpr int burst = 10000;
    std::atomic<bool> done = false;
    // The files are made on another thread so that the event loop below takes in events while the
    // burst is still going on. The threads share the done flag; the widgets are touched by the
    // main thread alone.
    std::thread creator([&] {
      for (int i = 0; i < burst; ++i) w.temp.makeFile("watched/burst-" + std::to_string(i));
      done = true;
    });
    while (!done) QTest::qWait(5);
    creator.join();
    // The 10000 new files and the two of the fixture make 10002. Reaching that number shows that
    // the last refresh came after the last create.
    QTRY_COMPARE_WITH_TIMEOUT(w.refreshes.lastItemCount, burst + 2, 10000);
    QTest::qWait(settleMs());
    qInfo("a burst of %d creates gave %d refreshes", burst, w.refreshes.count);
    QVERIFY(w.refreshes.count >= 1);
    // The exact number depends on timing, so it is held within bounds: far fewer refreshes than
    // files, yet at least one.
    QVERIFY(w.refreshes.count <= 10);
    QCOMPARE(w.refreshes.lastItemCount, burst + 2);
  }

  // An empty ancestor stands for the direct parent, watched/sub; ".." stands for one level higher,
  // where the selection has to go once the parent is deleted too.
  void theSelectedFolderGoneGivesWayToItsNearestExistingAncestor_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("ancestor");
    QTest::newRow("deleted") << "delete"
                             << "";
    QTest::newRow("moved away") << "move"
                                << "";
    QTest::newRow("deleted with its parent") << "delete parent"
                                             << "..";
  }

  void theSelectedFolderGoneGivesWayToItsNearestExistingAncestor() {
    QFETCH(QString, action);
    QFETCH(QString, ancestor);
    WatchedTree w;
    w.temp.makeFolder("watched/sub/leaf");
    QVERIFY(w.tree.selectFolder(w.temp / "watched/sub/leaf"));
    QVERIFY(settled(w.tree));
    QCOMPARE(w.refreshes.list.currentFolder(), w.temp / "watched/sub/leaf");
    w.refreshes.count = 0;

    if (action == "delete") std::filesystem::remove_all(w.temp / "watched/sub/leaf");
    if (action == "move") {
      // The moved folder lives on under another path. The selection goes by the path, so it does
      // not follow the folder to its new place.
      QCOMPARE(std::rename((w.temp / "watched/sub/leaf").c_str(), (w.temp / "leaf").c_str()), 0);
    }
    if (action == "delete parent") std::filesystem::remove_all(w.temp / "watched/sub");

    const std::string expected = ancestor.isEmpty() ? w.temp / "watched/sub" : w.watched();
    QTRY_COMPARE(w.tree.selectedFolderPath(), expected);
    QTest::qWait(settleMs());
    // A deletion can be reported both by the folder and by its parent, yet it may give just one
    // refresh.
    QCOMPARE(w.refreshes.count, 1);
    QCOMPARE(w.refreshes.list.currentFolder(), expected);
    // The folder that went is no longer in the tree.
    QVERIFY(!w.tree.selectFolder(w.temp / "watched/sub/leaf"));
    QVERIFY(settled(w.tree));
  }

  void withoutInotifyTheModificationTimeIsChecked_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("error");
    QTest::newRow("no inotify instance left") << int(InjectedFaults::Call::InotifyInit) << EMFILE;
    QTest::newRow("no watch left") << int(InjectedFaults::Call::InotifyAddWatch) << ENOSPC;
    QTest::newRow("add watch EMFILE") << int(InjectedFaults::Call::InotifyAddWatch) << EMFILE;
  }

  void withoutInotifyTheModificationTimeIsChecked() {
    QFETCH(int, call);
    QFETCH(int, error);
    InjectedFaultsInUse faults;
    // Set before the tree exists, because the tree sets up its watch while WatchedTree selects the
    // folder.
    faults.fail(InjectedFaults::Call(call), error);
    WatchedTree w;
    // Either refusal, of the inotify instance or of the watch, leads to the same fallback.
    QCOMPARE(w.tree.watchMode(), WatchMode::ModificationTime);
    // A file created within the same clock tick as the set-up could leave the time unchanged. No
    // event loop runs between here and the create, so the next check sees both changes as one.
    timespec past[2] = {{1, 0}, {1, 0}};  // so that the next change shows in the time
    utimensat(AT_FDCWD, w.watched().c_str(), past, 0);
    w.temp.makeFile("watched/seen-later.txt");
    // The fallback looks at the time now and then instead of being told, hence a wait longer than
    // the usual five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(w.refreshes.count, 1, 6000);
    QCOMPARE(w.refreshes.lastItemCount, 3);
  }

  // The watch of the folder's parent is the one the limit refuses.
  void theSelectedFolderDeletedIsSeenWithoutAWatchOnItsParent() {
    WatchedTree w;
    w.temp.makeFolder("watched/sub/leaf");
    InjectedFaultsInUse faults;
    // The trailing 1, 1 lets the first watch through, the one on the folder itself, and refuses
    // the second.
    faults.fail(InjectedFaults::Call::InotifyAddWatch, ENOSPC, "", 1, 1);
    QVERIFY(w.tree.selectFolder(w.temp / "watched/sub/leaf"));
    QVERIFY(settled(w.tree));
    // Two calls show that the parent's watch was tried and met the fault; otherwise the test would
    // prove nothing. One refused watch does not switch the tree to checking times.
    QCOMPARE(faults.callCount(InjectedFaults::Call::InotifyAddWatch), 2);
    QCOMPARE(w.tree.watchMode(), WatchMode::Inotify);
    w.refreshes.count = 0;
    std::filesystem::remove_all(w.temp / "watched/sub/leaf");
    // With no word from the parent, the folder's own watch has to tell of the deletion.
    QTRY_COMPARE(w.tree.selectedFolderPath(), w.temp / "watched/sub");
    QTest::qWait(settleMs());
    QCOMPARE(w.refreshes.count, 1);
  }

  // The burst is made before the event loop runs, so nothing reads the queue meanwhile.
  void aQueueOverflowRefreshesOnceOnTheFinalContentsAndStillSeesTheFolderGo_data() {
    QTest::addColumn<bool>("deleteAfter");
    QTest::newRow("burst") << false;
    QTest::newRow("burst, then the folder deleted") << true;
  }

  void aQueueOverflowRefreshesOnceOnTheFinalContentsAndStillSeesTheFolderGo() {
    QFETCH(bool, deleteAfter);
    const int queued = queuedEventLimit();
    // The limit sets how many files are made, so a very high one would make the test too slow and
    // an unreadable one gives nothing to exceed.
    if (queued <= 0 || queued > 100000) QSKIP("no usable inotify queue limit");
    WatchedTree w;
    // Each create queues at least one event, and events with different names are not merged, so
    // one file more than the limit is enough: 16385 files for a limit of 16384.
    const int burst = queued + 1;
    for (int i = 0; i < burst; ++i) w.temp.makeFile("watched/burst-" + std::to_string(i));
    // The queue is full by now and the kernel drops what comes after, so the deletion itself goes
    // unreported. The tree has to find out by looking at the folder when it learns of the
    // overflow.
    if (deleteAfter) std::filesystem::remove_all(w.watched());

    if (deleteAfter) {
      QTRY_COMPARE(w.tree.selectedFolderPath(), w.temp.path());
      QTest::qWait(settleMs());
      QCOMPARE(w.refreshes.list.currentFolder(), w.temp.path());
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(w.refreshes.lastItemCount, burst + 2, 10000);
      QTest::qWait(settleMs());
      QCOMPARE(w.tree.selectedFolderPath(), w.watched());
    }
    // The lost events may cost one refresh, not one for the overflow and another for the new
    // selection.
    QCOMPARE(w.refreshes.count, 1);
  }

  // The folder's mount has died: every look at it fails, and its last events come in.
  void aFolderOnADeadMountGivesWayAtItsNextEvent_data() {
    QTest::addColumn<int>("error");
    QTest::newRow("ENOTCONN") << ENOTCONN;
    QTest::newRow("EIO") << EIO;
  }

  void aFolderOnADeadMountGivesWayAtItsNextEvent() {
    QFETCH(int, error);
    // Declared before the tree, so it outlives it, but left without faults until the folder is
    // selected, which would fail otherwise.
    InjectedFaultsInUse deadMount;
    WatchedTree w;
    for (const auto call : {InjectedFaults::Call::StatAt, InjectedFaults::Call::OpenAt,
                            InjectedFaults::Call::ChangeDirectory}) {
      // The faults are tied to the watched path, so the parent can still be looked at and take
      // over the selection.
      deadMount.fail(call, error, w.watched());
    }
    // The disk is really in order, so this create sends a true event; the tree then looks at the
    // folder and meets the injected error.
    w.temp.makeFile("watched/last-word.txt");
    QTRY_COMPARE(w.tree.selectedFolderPath(), w.temp.path());
    QTest::qWait(settleMs());
    QCOMPARE(w.refreshes.count, 1);
    QCOMPARE(w.refreshes.list.currentFolder(), w.temp.path());
  }

  // The folder stays selected: it is still there, and what can be listed changed.
  void theSelectedFolderMadeUnreadableAndReadableAgainRefreshesEachTime() {
    WatchedTree w;
    QCOMPARE(chmod(w.watched().c_str(), 0), 0);
    // Waiting here keeps the two changes of mode apart; made in one go, they could end in a single
    // refresh.
    QTRY_COMPARE(w.refreshes.count, 1);
    QCOMPARE(chmod(w.watched().c_str(), 0755), 0);
    QTRY_COMPARE(w.refreshes.count, 2);
    utimensat(AT_FDCWD, w.watched().c_str(), nullptr, 0);  // a new time only: nothing to show
    QTest::qWait(settleMs());
    QCOMPARE(w.refreshes.count, 2);
    QCOMPARE(w.tree.selectedFolderPath(), w.watched());
    // Back to both files, so the last refresh did read the folder after it became readable again.
    QCOMPARE(w.refreshes.lastItemCount, 2);
  }

  void aFolderReachedThroughALink() {
    WatchedTree w;
    w.temp.makeLink("link", w.watched());
    QVERIFY(w.tree.selectFolder(w.temp / "link"));
    QVERIFY(settled(w.tree));
    // The path is kept as it was chosen, through the link, and not replaced by the folder the link
    // leads to.
    QCOMPARE(w.tree.selectedFolderPath(), w.temp / "link");
    QCOMPARE(w.tree.watchMode(), WatchMode::Inotify);
    QCOMPARE(w.refreshes.count, 1);
    w.temp.makeFile("watched/through-the-link.txt");
    // The watch reaches the folder behind the link, so a file made under its real path is seen.
    QTRY_COMPARE(w.refreshes.lastItemCount, 3);
    QCOMPARE(w.refreshes.count, 2);
    QCOMPARE(unlink((w.temp / "link").c_str()), 0);  // the folder stays, the way to it goes
    QTRY_COMPARE(w.tree.selectedFolderPath(), w.temp.path());
    QTest::qWait(settleMs());
    // One refresh for selecting the link, one for the new file and one for giving way to the
    // parent.
    QCOMPARE(w.refreshes.count, 3);
  }

  // A mount detached lazily (umount -l) sends the folders on it no event; only the mount
  // table tells. In a mount namespace of the test's own, so nothing outside sees it, and
  // in a child process, whose workers all start inside that namespace.
  void theSelectedFolderOnAMountThatGoesGivesWayToItsNearestExistingAncestor() {
    int pipeFds[2];
    QCOMPARE(pipe(pipeFds), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      close(pipeFds[0]);
      // A failed check macro in the child would go to its own copy of the test log, so the outcome
      // comes back as text. _exit then skips the clean-up that belongs to the parent.
      const std::string outcome = mountGoesInChild();
      if (write(pipeFds[1], outcome.data(), outcome.size()) < 0) _exit(2);
      _exit(0);
    }
    // As long as the parent held this end open, the reading loop would not come to an end.
    close(pipeFds[1]);
    std::string outcome;
    char buffer[256];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      outcome.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // The prefix separates a system that does not allow the test from a real failure.
    if (outcome.starts_with("skip: ")) QSKIP(outcome.c_str());
    QCOMPARE(outcome, std::string());
  }

 private:
  // Empty where it holds, "skip: WHY" where it cannot run, else what went wrong.
  static std::string mountGoesInChild() {
    // Needs a privilege that ordinary users lack, hence a skip and not a failure. It has to come
    // before the tree is made, as threads take over the namespace of the thread that starts them.
    if (unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace of our own";
    // A new namespace begins with copies of mounts that may still be shared; without this, the
    // mount and unmount below could spread to the outside.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "skip: mounts shared";
    TempFolder temp;
    temp.makeFolder("point");
    if (mount("tallyrix-test", (temp / "point").c_str(), "tmpfs", 0, nullptr) != 0) {
      return "skip: cannot mount";
    }
    // Made after mounting, so it lies on the tmpfs and goes away with it. The empty "point"
    // beneath the mount comes back into view and is the nearest ancestor left.
    temp.makeFolder("point/inner");
    TShellTreeView tree;
    CountedRefreshes refreshes{tree};
    tree.createRoot();
    if (!tree.selectFolder(temp / "point/inner") || !settled(tree)) return "not selected";
    if (refreshes.list.currentFolder() != temp / "point/inner") return "not shown";
    refreshes.count = 0;

    // MNT_DETACH takes the mount out of the tree at once even while it is in use, where a plain
    // unmount would fail as busy.
    if (umount2((temp / "point").c_str(), MNT_DETACH) != 0) return "cannot unmount";
    // Gives up after the default timeout, and the message then names the folder the selection was
    // left on.
    if (!QTest::qWaitFor([&] { return tree.selectedFolderPath() == temp / "point"; })) {
      return "selection stayed on " + tree.selectedFolderPath();
    }
    QTest::qWait(settleMs());
    if (refreshes.count != 1) return "refreshes: " + std::to_string(refreshes.count);
    if (refreshes.list.currentFolder() != temp / "point") {
      return "shown: " + refreshes.list.currentFolder();
    }
    return {};
  }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because a class with Q_OBJECT declared in a .cpp has to be complete at that point.
QTEST_MAIN(AutoRefreshTest)
#include "auto_refresh_test.moc"
