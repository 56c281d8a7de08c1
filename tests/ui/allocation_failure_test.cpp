// Running out of memory while the window refreshes: every allocation of a refresh is made
// to fail in turn, and each time the error box must say so, the window must go on, and
// the next refresh must show the folder whole. The program's global operator new and
// ICU's heap are replaced here by ones that can be told to fail the Nth allocation from
// now; an address-space limit in a child shows the sort keys' mapped blocks running out.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unicode/uclean.h>
#include <unicode/ucol.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ascii_primary_keys.h"
#include "platform/collation.h"
#include "platform/current_directory.h"
#include "platform/name_list.h"
#include "platform/qt/chart/chart.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/fonts/font_aliases.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "stats/extension_tally.h"
#include "tests/support/message_box_closer.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/run_window_tests.h"
#include "ui/Unit1.h"

namespace {

// Counts allocations down to one that fails, on the thread that armed it only: other
// threads of the libraries keep their memory.
class AllocationCountdown {
 public:
  void arm(long nth) {
    thread_ = pthread_self();
    reached_ = false;
    remaining_.store(nth);
  }
  // Disarms; true where the failing allocation was reached.
  bool disarm() {
    remaining_.store(0);
    return reached_;
  }
  bool failsNow() {
    if (remaining_.load(std::memory_order_relaxed) <= 0 ||
        !pthread_equal(thread_, pthread_self())) {
      return false;
    }
    if (remaining_.fetch_sub(1) != 1) return false;
    reached_ = true;
    return true;
  }

 private:
  std::atomic<long> remaining_{0};
  pthread_t thread_{};
  bool reached_ = false;
};

AllocationCountdown operatorNewFailure;
AllocationCountdown icuHeapFailure;

void* allocate(std::size_t size) {
  if (operatorNewFailure.failsNow()) throw std::bad_alloc();
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (operatorNewFailure.failsNow()) throw std::bad_alloc();
  void* memory = nullptr;
  const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  if (posix_memalign(&memory, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return memory;
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* allocateAlignedOrNull(std::size_t size, std::align_val_t alignment) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ICU's heap, through the hook ICU itself offers for it.
void* U_CALLCONV icuAllocate(const void*, std::size_t size) {
  return icuHeapFailure.failsNow() ? nullptr : std::malloc(size);
}
void* U_CALLCONV icuReallocate(const void*, void* memory, std::size_t size) {
  return icuHeapFailure.failsNow() ? nullptr : std::realloc(memory, size);
}
void U_CALLCONV icuFree(const void*, void* memory) { std::free(memory); }

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Qt's repaint manager is not exception safe: when an allocation fails after it has made
// a widget's dirty region (QWidgetRepaintManager::markDirty), the region is lost. Only a
// test that fails Qt's own allocations gets there, and the memory is Qt's. Qt's frames
// have no frame pointers, so the leak's stack ends at the region's constructor.
extern "C" const char* __lsan_default_suppressions() { return "leak:QRegion::QRegion\n"; }
#endif

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNull(size, alignment);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace tallyrix::ui {
namespace {

using platform::testing::MessageBoxCloser;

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
  for (const Before before : {Before::ChangeOnDisk, Before::OtherFolderShown}) {
    const long allocations = failEachAllocationInTurn(operatorNewFailure, before);
    if (HasFailure()) return;
    RecordProperty(before == Before::ChangeOnDisk ? "allocations after a change on disk"
                                                  : "allocations from another folder",
                   static_cast<int>(allocations));
    EXPECT_GT(allocations, 20) << "the countdown does not see the refresh's allocations";
  }
}

TEST_F(RefreshOutOfMemory, EveryAllocationOfIcuCanFail) {
  const long allocations = failEachAllocationInTurn(icuHeapFailure, Before::ChangeOnDisk);
  if (!HasFailure()) {
    RecordProperty("ICU allocations", static_cast<int>(allocations));
    EXPECT_GT(allocations, 0) << "ICU allocated nothing: the test shows nothing";
  }
}

TEST(TallyOutOfMemory, KeepsItsListsTheSameLength) {
  for (long nth = 1;; ++nth) {
    stats::ExtensionTally tally;
    bool failed = false;
    operatorNewFailure.arm(nth);
    try {
      // Keys too long to be kept inside the string itself, so that each costs an allocation.
      for (int i = 0; i < 100; ++i) {
        tally.count("a-key-too-long-to-fit-inline-" + std::to_string(i % 40));
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    operatorNewFailure.disarm();
    ASSERT_EQ(tally.fileexts.size(), tally.filecounts.size()) << "allocation " << nth;
    if (!failed) break;
  }
}

TEST(NameListOutOfMemory, AFailedAppendLeavesTheListAsItWas) {
  const std::string longName(40, 'n');
  for (long nth = 1;; ++nth) {
    platform::NameList names;
    bool failed = false;
    operatorNewFailure.arm(nth);
    try {
      for (int i = 0; i < 50; ++i) names.append(longName);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    operatorNewFailure.disarm();
    names.append("after");
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      ASSERT_EQ(names[i], longName) << "allocation " << nth << ", name " << i;
    }
    ASSERT_EQ(names[names.size() - 1], "after") << "allocation " << nth;
    if (!failed) break;
  }
}

// Swedish puts "ö" after "z"; the root collation puts it with "o".
bool sortsAsSwedish(const platform::Collation& collation) { return collation.less("z", "ö"); }

TEST(CollationOutOfMemory, OpeningFailsRatherThanFallingBackToRoot) {
  icuHeapFailure.arm(1);
  try {
    const platform::Collation swedish = platform::Collation::forLocale("sv_SE");
    icuHeapFailure.disarm();
    EXPECT_TRUE(sortsAsSwedish(swedish)) << "ICU's failure became the root collation";
  } catch (const std::bad_alloc&) {
    EXPECT_TRUE(icuHeapFailure.disarm());
  }
}

// The key of every ASCII character, as a table writes it; empty where there is no table.
std::string tableKeys(const std::optional<platform::AsciiPrimaryKeys>& table) {
  if (!table) return {};
  std::string keys;
  for (char c = 0; c >= 0; ++c) {
    std::uint8_t key[platform::AsciiPrimaryKeys::longestPiece + 1];
    const std::size_t length = table->write(std::string_view(&c, 1), key);
    keys.append(reinterpret_cast<const char*>(key), length);
  }
  return keys;
}

TEST(CollationOutOfMemory, TheAsciiTableIsNotGivenUpForWantOfMemory) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, decltype(&ucol_close)> primary(ucol_open("", &status), ucol_close);
  ASSERT_TRUE(U_SUCCESS(status));
  ucol_setStrength(primary.get(), UCOL_PRIMARY);
  const std::string clean = tableKeys(platform::AsciiPrimaryKeys::forCollator(primary.get()));
  ASSERT_FALSE(clean.empty());
  // Past the first hundred, ICU's allocations here are the strings of the set of every
  // contraction of the collation, made by one loop: every 25th of them stands for the rest.
  for (long nth = 1;; nth += nth < 100 ? 1 : 25) {
    icuHeapFailure.arm(nth);
    try {
      const auto table = platform::AsciiPrimaryKeys::forCollator(primary.get());
      const bool failed = icuHeapFailure.disarm();
      // A failure that ICU absorbed must not have changed the table either.
      ASSERT_EQ(tableKeys(table), clean) << "ICU allocation " << nth;
      if (!failed) break;
    } catch (const std::bad_alloc&) {
      ASSERT_TRUE(icuHeapFailure.disarm());
    }
  }
}

// The pages the process has mapped, from the kernel's own count.
rlim_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// In a child, with an address space that has no room for another block of sort keys:
// the sort must fail with bad_alloc, and sort right once the room is back.
TEST(CollationOutOfMemory, SortKeyBlocksThatCannotBeMappedAreOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory: no address-space "
                  "limit can be set under it";
#endif
  const platform::Collation collation = platform::Collation::forLocale("root");
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    platform::NameList names;
    for (const char* name : {"b.txt", "a.txt", "Ёлка.md", "c.doc"}) names.append(name);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const rlimit unlimited = limit;
    limit.rlim_cur = mappedBytes() + (1u << 20);  // less than one block of keys
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    int result = 0;
    try {
      collation.sort(names);
      result = 11;  // sorted where it could not have had its keys' memory
    } catch (const std::bad_alloc&) {
    } catch (...) {
      result = 12;
    }
    if (result == 0) {
      setrlimit(RLIMIT_AS, &unlimited);
      collation.sort(names);
      const bool sorted = names[0] == "a.txt" && names[1] == "b.txt" && names[2] == "c.doc" &&
                          names[3] == "Ёлка.md";
      result = sorted ? 0 : 13;
    }
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no limit could be set; 11: sorted without memory; 12: another error; 13: wrong "
         "order";
}

}  // namespace
}  // namespace tallyrix::ui

int main(int argc, char** argv) {
  // ICU takes its heap functions before anything has used it.
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, icuAllocate, icuReallocate, icuFree, &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU did not take its heap functions: %s\n", u_errorName(status));
    return 1;
  }
  return tallyrix::testing::runWindowTests(argc, argv);
}
