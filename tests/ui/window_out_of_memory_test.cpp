// SPDX-License-Identifier: MIT
// Running out of memory while the window refreshes: every allocation of a refresh is made
// to fail in turn (tests/support/allocation_failure.h), and each time the error box must
// say so, the window must go on, and the next refresh must show the folder whole.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "platform/files/current_directory.h"
#include "platform/qt/chart/chart.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "platform/sys/system_calls.h"
#include "platform/threads/workers.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/message_box_closer.h"
#include "tests/support/temp_folder.h"
#include "ui/Unit1.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt's repaint manager is not exception safe: when an allocation fails after it has made
// a widget's dirty region (QWidgetRepaintManager::markDirty), the region is lost. Only a
// test that fails Qt's own allocations gets there, and the memory is Qt's. Qt's frames
// have no frame pointers, so the leak's stack ends at the region's constructor.
extern "C" const char* __lsan_default_suppressions() { return "leak:QRegion::QRegion\n"; }
#endif

namespace tallyrix::ui {
namespace {

using testing::AllocationCountdown;
using testing::icuHeapFailure;
using testing::MessageBoxCloser;
using testing::operatorNewFailure;

std::string text(const QString& qt) { return qt.toStdString(); }

// Everything a refresh shows, written out so that two can be compared and a difference read.
std::string shownBy(TForm1& window) {
  std::ostringstream out;
  out << "strip: " << text(window.Labeldir->text()) << "\nlist:";
  const QAbstractItemModel& rows = *window.FileListBox1->model();
  for (int row = 0; row < rows.rowCount(); ++row) {
    out << " [" << text(rows.index(row, 0).data().toString()) << "]";
  }
  out << "\nselected: " << window.FileListBox1->fileList().selectedIndex()
      << ", current row: " << window.FileListBox1->currentIndex().row()
      << "\nfolder: " << window.FileListBox1->currentFolder()
      << ", working directory: " << platform::currentDirectory() << "\npie:";
  for (std::size_t i = 0; i < window.Series1->count(); ++i) {
    out << " [" << window.Series1->labels()[i] << " | " << window.Series1->values()[i] << " | "
        << window.Series1->colours()[i] << "]";
  }
  return out.str();
}

// A refresh as the tree raises it, by its change event, with what it queues done.
void refresh(TForm1& window) {
  emit window.ShellTreeView1->change();
  QCoreApplication::processEvents();
}

class RefreshOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // A few extensions, names beyond ASCII and one that is not UTF-8, and two long names
    // that differ only in case, whose full sort keys ICU builds on its own heap.
    const std::string longName(60, 'Q');
    for (const std::string& name :
         {std::string("a.doc"), std::string("b.doc"), std::string("c.txt"),
          std::string("Отчёт.TXT"), std::string("ñandú.md"), std::string("bad\xff.bin"),
          longName + ".md", std::string(60, 'q') + ".md"}) {
      folder.makeFile("shown/" + name);
    }
    folder.makeFile("other/z.zip");
    testing::enterFolder(folder / "shown");
    window = std::make_unique<TForm1>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "shown"));
    ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    clean = shownBy(*window);
    ASSERT_NE(clean.find("всего файлов: 8; различных расширений: 4"), std::string::npos) << clean;
  }
  void TearDown() override {
    window.reset();
    if (chdir("/") != 0) FAIL() << "cannot leave the test folder";
  }

  // What makes the refresh read the folder: a change seen on disk, as the tree reports it,
  // or the list showing another folder.
  enum class Before { ChangeOnDisk, OtherFolderShown };

  // Fails the 1st, 2nd, 3rd ... allocation that `countdown` sees in a refresh that reads
  // and sorts the folder, until a refresh needs fewer; after each failure the box must
  // have said so, and a plain refresh must show what a clean one shows. Returns how many
  // allocations a refresh made.
  long failEachAllocationInTurn(AllocationCountdown& countdown, Before before) {
    for (long nth = 1;; ++nth) {
      MessageBoxCloser closer;
      if (before == Before::ChangeOnDisk) {
        window->FileListBox1->fileList().markContentsStale();
      } else {
        window->FileListBox1->applyPath(folder / "other");
        QCoreApplication::processEvents();
      }
      countdown.arm(nth);
      emit window->ShellTreeView1->change();
      const bool failed = countdown.disarm();
      QCoreApplication::processEvents();
      if (!failed) {
        EXPECT_TRUE(closer.shown.empty()) << "a refresh that did not fail showed a box";
        EXPECT_EQ(shownBy(*window), clean);
        return nth - 1;
      }
      if (closer.shown.empty()) {
        // Absorbed where it happened (a cache not made, say): the refresh must be whole.
        EXPECT_EQ(shownBy(*window), clean) << "allocation " << nth << " failed unseen";
        continue;
      }
      if (closer.shown.size() != 1) {
        ADD_FAILURE() << "allocation " << nth << ": " << closer.shown.size() << " boxes";
        return nth;
      }
      EXPECT_EQ(closer.shown[0].icon, QMessageBox::Critical) << "allocation " << nth;
      EXPECT_EQ(closer.shown[0].title, QStringLiteral("Tallyrix 1.0")) << "allocation " << nth;
      EXPECT_EQ(text(closer.shown[0].text), "Out of memory.") << "allocation " << nth;
      refresh(*window);
      EXPECT_EQ(closer.shown.size(), 1u) << "allocation " << nth << ": the next refresh failed";
      const std::string after = shownBy(*window);
      if (after != clean) {
        ADD_FAILURE() << "allocation " << nth << ": the next refresh showed\n"
                      << after << "\nand not\n"
                      << clean;
        return nth;
      }
    }
  }

  testing::TempFolder folder;
  testing::CurrentDirectoryGuard back;
  std::unique_ptr<TForm1> window;
  std::string clean;
};

TEST_F(RefreshOutOfMemory, EveryAllocationOfTheProgramCanFail) {
#if defined(TALLYRIX_OPERATOR_NEW_KEPT)
  GTEST_SKIP() << "operator new is not replaced in this ThreadSanitizer build "
                  "(tests/support/CMakeLists.txt)";
#endif
  for (const Before before : {Before::ChangeOnDisk, Before::OtherFolderShown}) {
    const long allocations = failEachAllocationInTurn(operatorNewFailure, before);
    if (HasFailure()) return;
    RecordProperty(before == Before::ChangeOnDisk ? "allocations after a change on disk"
                                                  : "allocations from another folder",
                   static_cast<int>(allocations));
    EXPECT_GT(allocations, 20) << "the countdown does not see the refresh's allocations";
  }
}

// Memory gone for good: the refresh fails, and so does every allocation the box would
// make. The box cannot be shown, but it says so on standard error and the window goes
// on; once there is memory again the refresh is whole and the box shows.
TEST_F(RefreshOutOfMemory, TheErrorBoxGoesOnWhereItsOwnAllocationsFail) {
#if defined(TALLYRIX_OPERATOR_NEW_KEPT)
  GTEST_SKIP() << "operator new is not replaced in this ThreadSanitizer build "
                  "(tests/support/CMakeLists.txt)";
#endif
  MessageBoxCloser closer;
  window->FileListBox1->fileList().markContentsStale();
  ::testing::internal::CaptureStderr();
  operatorNewFailure.arm(1, 1'000'000);
  emit window->ShellTreeView1->change();
  const bool failed = operatorNewFailure.disarm();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_EQ(said, "tallyrix: Out of memory.\n");
  QCoreApplication::processEvents();
  EXPECT_TRUE(closer.shown.empty());
  refresh(*window);
  EXPECT_EQ(shownBy(*window), clean);

  // The box as memory runs out again, for the refresh only.
  window->FileListBox1->fileList().markContentsStale();
  operatorNewFailure.arm(1);
  emit window->ShellTreeView1->change();
  operatorNewFailure.disarm();
  ASSERT_EQ(closer.shown.size(), 1u);
  EXPECT_EQ(text(closer.shown[0].text), "Out of memory.");
}

TEST_F(RefreshOutOfMemory, EveryAllocationOfIcuCanFail) {
  const long allocations = failEachAllocationInTurn(icuHeapFailure, Before::ChangeOnDisk);
  if (!HasFailure()) {
    RecordProperty("ICU allocations", static_cast<int>(allocations));
    EXPECT_GT(allocations, 0) << "ICU allocated nothing: the test shows nothing";
  }
}

// Memory for sort keys that runs out on the platform's workers only: the share of a
// refresh that a worker does, keys made on several threads for a big folder.
class KeyMemoryRunsOutOnWorkers final : public platform::SystemCalls {
 public:
  std::atomic<int> failures{0};
  std::atomic<bool> failing{false};
  void* mapMemory(void* address, std::size_t size, int protection, int flags, int fd,
                  off_t offset) override {
    if (failing.load() && platform::workers::onWorker()) {
      ++failures;
      errno = ENOMEM;
      return MAP_FAILED;
    }
    return SystemCalls::mapMemory(address, size, protection, flags, fd, offset);
  }
};

TEST(WorkerOutOfMemory, IsTheErrorBoxAndTheWindowGoesOn) {
  testing::TempFolder folder;
  folder.makeFolder("big");
  // Enough names to be keyed and sorted on several workers.
  for (int i = 0; i < 60000; ++i) {
    const std::string name =
        folder / ("big/name" + std::to_string(i) + ".e" + std::to_string(i % 7));
    ASSERT_EQ(mknod(name.c_str(), S_IFREG | 0644, 0), 0);
  }
  folder.makeFile("small/a.txt");
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder / "small");
  auto window = std::make_unique<TForm1>();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Once without failing, so that the tree knows the folders on the way.
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "big"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "small"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  KeyMemoryRunsOutOnWorkers calls;
  const platform::SystemCallsReplacement replacement(calls);
  {
    MessageBoxCloser closer;
    calls.failing = true;
    ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "big"));
    ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
    for (int i = 0; i < 100 && closer.shown.empty(); ++i) QTest::qWait(20);
    calls.failing = false;
    EXPECT_GT(calls.failures.load(), 0) << "no worker made sort keys";
    ASSERT_EQ(closer.shown.size(), 1u);
    EXPECT_EQ(text(closer.shown[0].text), "Out of memory.");
  }
  // The next refresh shows the folder whole.
  MessageBoxCloser closer;
  refresh(*window);
  for (int i = 0; i < 100 && window->FileListBox1->model()->rowCount() < 60000; ++i)
    QTest::qWait(20);
  EXPECT_TRUE(closer.shown.empty());
  EXPECT_EQ(window->FileListBox1->model()->rowCount(), 60000);
  EXPECT_NE(text(window->Labeldir->text()).find("всего файлов: 60000; различных расширений: 7"),
            std::string::npos)
      << text(window->Labeldir->text());
  if (chdir("/") != 0) ADD_FAILURE() << "cannot leave the test folder";
}

}  // namespace
}  // namespace tallyrix::ui
