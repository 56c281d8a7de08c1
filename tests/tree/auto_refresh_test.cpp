#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "injected_faults.h"
#include "temp_folder.h"
#include "tree_test_support.h"

using namespace tallyrix::platform;
using namespace tallyrix::platform::testing;
using tallyrix::testing::InjectedFaults;
using tallyrix::testing::InjectedFaultsInUse;
using tallyrix::testing::TempFolder;

namespace {

// Long enough for a refresh that would come to have come, several times over.
int settleMs() {
  return 4 * static_cast<int>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(RefreshPacer::firstDelay)
                     .count());
}

void writeTo(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || write(fd, "more", 4) != 4) qFatal("cannot write %s", path.c_str());
  close(fd);
}

}  // namespace

class AutoRefreshTest : public QObject {
  Q_OBJECT

 private:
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
      if (!tree.selectFolder(watched())) qFatal("temporary folder not in the tree");
      refreshes.count = 0;
    }
    std::string watched() const { return temp / "watched"; }
  };

 private slots:
  void init() { leaveTestFolders(); }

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
    QTRY_COMPARE(w.tree.model()->rowCount(w.tree.currentIndex()), 1);
    w.temp.makeFolder("watched/another");
    QTRY_COMPARE(w.tree.model()->rowCount(w.tree.currentIndex()), 2);
    QCOMPARE(w.refreshes.count, 1);
  }

  void nothingWhileTheComputerIsSelected() {
    WatchedTree w;
    w.tree.setCurrentIndex(w.tree.model()->index(0, 0));
    QCOMPARE(w.tree.selectedFolderPath(), std::string("Компьютер"));
    QCOMPARE(w.refreshes.count, 1);
    // The list still shows the folder watched before.
    QCOMPARE(w.refreshes.list.currentFolder(), w.watched());
    w.temp.makeFile("watched/while-computer.txt");
    QTest::qWait(settleMs());
    QCOMPARE(w.refreshes.count, 1);
  }

  void aBurstOfCreatesGivesAFewRefreshesAndEndsOnTheFinalContents() {
    WatchedTree w;
    constexpr int burst = 10000;
    std::atomic<bool> done = false;
    std::thread creator([&] {
      for (int i = 0; i < burst; ++i) w.temp.makeFile("watched/burst-" + std::to_string(i));
      done = true;
    });
    while (!done) QTest::qWait(5);
    creator.join();
    QTRY_COMPARE_WITH_TIMEOUT(w.refreshes.lastItemCount, burst + 2, 10000);
    QTest::qWait(settleMs());
    qInfo("a burst of %d creates gave %d refreshes", burst, w.refreshes.count);
    QVERIFY(w.refreshes.count >= 1);
    QVERIFY(w.refreshes.count <= 10);
    QCOMPARE(w.refreshes.lastItemCount, burst + 2);
  }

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
    QCOMPARE(w.refreshes.list.currentFolder(), w.temp / "watched/sub/leaf");
    w.refreshes.count = 0;

    if (action == "delete") std::filesystem::remove_all(w.temp / "watched/sub/leaf");
    if (action == "move") {
      QCOMPARE(std::rename((w.temp / "watched/sub/leaf").c_str(), (w.temp / "leaf").c_str()), 0);
    }
    if (action == "delete parent") std::filesystem::remove_all(w.temp / "watched/sub");

    const std::string expected = ancestor.isEmpty() ? w.temp / "watched/sub" : w.watched();
    QTRY_COMPARE(w.tree.selectedFolderPath(), expected);
    QTest::qWait(settleMs());
    QCOMPARE(w.refreshes.count, 1);
    QCOMPARE(w.refreshes.list.currentFolder(), expected);
    // The folder that went is no longer in the tree.
    QVERIFY(!w.tree.selectFolder(w.temp / "watched/sub/leaf"));
  }

  void withoutInotifyTheModificationTimeIsChecked() {
    InjectedFaultsInUse faults;
    faults.fail(InjectedFaults::Call::InotifyAddWatch, ENOSPC);
    WatchedTree w;
    QCOMPARE(w.tree.watchMode(), WatchMode::ModificationTime);
    timespec past[2] = {{1, 0}, {1, 0}};  // so that the next change shows in the time
    utimensat(AT_FDCWD, w.watched().c_str(), past, 0);
    w.temp.makeFile("watched/seen-later.txt");
    QTRY_COMPARE_WITH_TIMEOUT(w.refreshes.count, 1, 6000);
    QCOMPARE(w.refreshes.lastItemCount, 3);
  }
};

QTEST_MAIN(AutoRefreshTest)
#include "auto_refresh_test.moc"
