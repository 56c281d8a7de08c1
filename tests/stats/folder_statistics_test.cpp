// SPDX-License-Identifier: MIT
// The refresh end to end on real folders: the summary line and the slices the pie gets,
// what stays when a refresh fails, odd names counted under the right key, a million files
// counted exactly, and folders that fail or vanish while shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/stats/refresh_fixture.h"
#include "tests/support/deep_folder.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix::stats {
namespace {

using Call = testing::InjectedFaults::Call;

TEST_F(Refresh, ShowsTheFolderItsCountsAndItsSlices) {
  for (const char* name : {"a.doc", "b.doc", "c.txt"}) folder.makeFile("docs/" + std::string(name));
  select(folder / "docs");
  // Three files under two keys: doc has 2 of 3, or 66.67 %, and comes first by count. Each further
  // slice adds 50 to the colour, 32768 then 32818.
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + folder / "docs" + "; всего файлов: 3; различных расширений: 2");
  EXPECT_EQ(pie.slices, (std::vector<Slice>{{2, "doc - 2 шт. - 66.67 %", 32768},
                                            {1, "txt - 1 шт. - 33.33 %", 32818}}));
}

TEST_F(Refresh, ColoursRunPastTheRedByteAndStartAfreshEachTime) {
  for (char c = 'a'; c <= 'h'; ++c) folder.makeFile(std::string("many/f.") + c);
  folder.makeFile("one/only.x");
  select(folder / "many");
  ASSERT_EQ(pie.slices.size(), 8u);
  // The colour is one number, 32768 + 50 * index, with red in the low byte. Index 6 adds 300,
  // which is 256 + 44: red wraps to 44 and the carry lifts green from 128 to 129.
  EXPECT_EQ(pie.slices[5].colour, 32768u + 250);  // red 250, green 128
  EXPECT_EQ(pie.slices[6].colour, 33068u);        // red 44, green 129
  EXPECT_EQ(pie.slices[6].label, "g - 1 шт. - 12.50 %");
  select(folder / "one");
  EXPECT_EQ(pie.slices, (std::vector<Slice>{{1, "x - 1 шт. - 100.00 %", 32768}}));
}

TEST_F(Refresh, AnEmptyFolderClearsThePie) {
  folder.makeFile("full/a.b");
  folder.makeFolder("empty");
  // Fills the pie first, so that there are slices for the empty folder to clear.
  select(folder / "full");
  select(folder / "empty");
  EXPECT_TRUE(pie.slices.empty());
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + folder / "empty" + "; всего файлов: 0; различных расширений: 0");
}

TEST_F(Refresh, AFolderThatCannotBeEnteredRecountsTheOneShown) {
  folder.makeFile("shown/a.b");
  select(folder / "shown");
  // Added after the first count, so a total of 2 proves that the folder was read again and not
  // merely left on show.
  folder.makeFile("shown/c.d");
  select(folder / "no such folder");
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + folder / "shown" + "; всего файлов: 2; различных расширений: 2");
  EXPECT_EQ(pie.slices.size(), 2u);
}

TEST_F(Refresh, TheRootKeepsItsSlash) {
  select("/");
  // What the root holds differs between machines, so the check stops short of the count.
  EXPECT_TRUE(strip.text.starts_with(" Выбрана папка: /; всего файлов: ")) << strip.text;
}

TEST_F(Refresh, AFailedRefreshLeavesWhatWasShown) {
  folder.makeFile("shown/a.b");
  // Mode 0311 lets the folder be entered but not listed, for its owner and for others alike.
  folder.makeFolder("blind", 0311);
  folder.makeFile("blind/secret.txt");
  // Root is not bound by permission bits, hence the other user. The checks come back as text,
  // empty when all held; no value at all means there was no such user, and the test is skipped.
  const auto outcome = testing::runUnprivileged([&]() -> std::string {
    select(folder / "shown");
    const std::string stripBefore = strip.text;
    const std::vector<Slice> slicesBefore = pie.slices;
    const std::vector<std::string> keysBefore = tally.fileexts;
    try {
      select(folder / "blind/secret.txt");
      return "no error";
    } catch (const std::exception& error) {
      if (error.what() != "Invalid file name - " + folder / "blind/secret.txt") {
        return std::string("error: ") + error.what();
      }
    }
    if (strip.text != stripBefore || pie.slices != slicesBefore || tally.fileexts != keysBefore) {
      return "what was shown changed";
    }
    return "";
  });
  if (!outcome) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*outcome, "");
}

// Pairs the tally's two parallel lists by index and drops their order, which for odd names would
// depend on collation. A key listed twice would show its last count only.
std::map<std::string, int> countsOf(const ExtensionTally& tally) {
  std::map<std::string, int> counts;
  for (std::size_t i = 0; i < tally.size(); ++i) counts[tally.fileexts[i]] = tally.filecounts[i];
  return counts;
}

TEST_F(Refresh, OddNamesCountUnderTheTextAfterTheirLastDot) {
  for (const std::string name :
       {"bad \xff\xfe utf8.B\xe9N", "new\nline.txt", "tab\there.TXT", "back\\slash.txt",
        "-leading dash.txt", " leading space", "...", "a:b.c", "tabbed.e\tX", "Компьютер.ТХТ"}) {
    folder.makeFile("odd/" + name);
  }
  // 251 letters and the four bytes of ".dat" make 255, the longest name common Linux file systems
  // take.
  folder.makeFile("odd/" + std::string(251, 'x') + ".dat");
  select(folder / "odd");
  EXPECT_EQ(
      countsOf(tally),
      (std::map<std::string, int>{
          {"b\xe9n", 1}, {"txt", 4}, {"", 2}, {"c", 1}, {"e\tx", 1}, {"тхт", 1}, {"dat", 1}}));
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + folder / "odd" + "; всего файлов: 11; различных расширений: 7");
}

// Points the temporary folders made while it lives at the memory file system, where
// there is one: a million entries cost seconds there.
class TemporaryFoldersInMemory {
 public:
  TemporaryFoldersInMemory() {
    // Copied, as the setenv below may invalidate the text getenv points to. An unset variable
    // leaves kept_ empty, and the destructor then unsets it again instead of setting it to
    // nothing.
    if (const char* value = std::getenv("TMPDIR")) kept_ = value;
    struct stat shm;
    if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0) {
      setenv("TMPDIR", "/dev/shm", 1);
    }
  }
  ~TemporaryFoldersInMemory() {
    if (kept_) {
      setenv("TMPDIR", kept_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> kept_;
};

// Relies on members being initialised in the order declared: TMPDIR is redirected, bigFolder is
// made under it, then the initialiser of big puts TMPDIR back. Reordering them would make the
// folder in the usual place. The base class is built earlier, so its own folder is not affected.
class MillionFiles : public Refresh {
 protected:
  std::optional<TemporaryFoldersInMemory> inMemory{std::in_place};
  testing::TempFolder bigFolder;
  const testing::TempFolder* big = (inMemory.reset(), &bigFolder);
};

TEST_F(MillionFiles, AreCountedAndSharedExactly) {
  constexpr int count = 1'000'000;
  // Sorts after every "file ..." name although it is made first, so it is the entry left selected
  // once the refresh has gone through the list.
  big->makeFile("zzz.bin");
  const int fd = open(big->path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "file %07d.Txt", i);
    // Opened relative to the folder, which spares resolving its path a million times. O_EXCL fails
    // on a name already there, so the total is exact.
    const int file = openat(fd, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name << ": " << std::strerror(errno);
    close(file);
  }
  close(fd);

  select(big->path());
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + big->path() + "; всего файлов: 1000001; различных расширений: 2");
  // The shares are rounded to two places: 1000000 of 1000001 prints as 100.00 % and the single
  // file as 0.00 %.
  EXPECT_EQ(pie.slices, (std::vector<Slice>{{1000000, "txt - 1000000 шт. - 100.00 %", 32768},
                                            {1, "bin - 1 шт. - 0.00 %", 32818}}));
  EXPECT_EQ(list.selectedFullPath(), big->path() + "/zzz.bin");
}

TEST_F(Refresh, TheShownFolderDeletedShowsItWithNoFiles) {
  folder.makeFile("shown/a.b");
  folder.makeFile("other/c.d");
  select(folder / "shown");
  ASSERT_EQ(unlink((folder / "shown/a.b").c_str()), 0);
  ASSERT_EQ(rmdir((folder / "shown").c_str()), 0);
  list.markContentsStale();
  // One path no longer exists and the other is a name that cannot be entered; both fall back to
  // the deleted folder, now with no files.
  for (const std::string& path : {folder / "shown", std::string("Компьютер")}) {
    select(path);
    EXPECT_EQ(strip.text,
              " Выбрана папка: " + folder / "shown" + "; всего файлов: 0; различных расширений: 0");
    EXPECT_TRUE(pie.slices.empty());
  }
  // Being left in a deleted folder must not prevent moving on to one that exists.
  select(folder / "other");
  EXPECT_EQ(pie.slices, (std::vector<Slice>{{1, "d - 1 шт. - 100.00 %", 32768}}));
}

TEST_F(Refresh, AFolderDeeperThanThePathLimitIsCounted) {
  // Linux refuses a path of PATH_MAX bytes or more in a single call with ENAMETOOLONG, so such a
  // folder has to be reached in shorter steps.
  const testing::DeepFolder deep(folder.path(), PATH_MAX + 300);
  deep.makeFile("x.deep");
  select(deep.path());
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + deep.path() + "; всего файлов: 1; различных расширений: 1");
  EXPECT_EQ(pie.slices, (std::vector<Slice>{{1, "deep - 1 шт. - 100.00 %", 32768}}));
}

TEST_F(Refresh, AFolderThatFailsWhileReadRaisesItsErrorAndKeepsWhatWasShown) {
  folder.makeFile("shown/a.b");
  folder.makeFile("failing/c.d");
  folder.makeFile("failing/e.f");
  select(folder / "shown");
  const std::string stripBefore = strip.text;
  const std::vector<Slice> slicesBefore = pie.slices;
  // Two points of failure, reading the entries and opening, must both leave the strip and the pie
  // alone.
  for (const auto& [call, error] :
       {std::pair{Call::ReadDirectoryEntries, EIO}, std::pair{Call::OpenAt, ENOTCONN}}) {
    {
      testing::InjectedFaultsInUse faults;
      // Lets no call through first and fails one. The enclosing block ends the fault before the
      // folder is selected again.
      faults.fail(call, error, {}, 0, 1);
      EXPECT_THROW(select(folder / "failing"), std::system_error);
    }
    EXPECT_EQ(strip.text, stripBefore);
    EXPECT_EQ(pie.slices, slicesBefore);
    // The folder the list now shows is read whole when it is next counted.
    select(folder / "failing");
    EXPECT_EQ(strip.text, " Выбрана папка: " + folder / "failing" +
                              "; всего файлов: 2; различных расширений: 2");
    // Returns to the first folder, so the next round starts from the same strip and slices it
    // compares with.
    select(folder / "shown");
  }
}

}  // namespace
}  // namespace tallyrix::stats
