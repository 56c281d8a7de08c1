// The refresh end to end on real folders: the summary line and the slices the pie gets,
// and what stays when a refresh fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/stats/refresh_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix::stats {
namespace {

// Builds small folders, selects them through the fixture and compares the text left in the
// recording strip and the slices left in the recording pie. The fixture's members last for the
// whole test, so a second select works on what the first one left. The tests of clearing,
// recounting and failing rely on that order.
TEST_F(Refresh, ShowsTheFolderItsCountsAndItsSlices) {
  for (const char* name : {"a.doc", "b.doc", "c.txt"}) folder.makeFile("docs/" + std::string(name));
  select(folder / "docs");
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
  // A slice's colour is 32768 plus 50 for each slice before it. The sixth adds 5 * 50 = 250, which
  // still fits the low byte; the seventh adds 300, so 300 - 256 = 44 stays there and 1 carries
  // into the next byte.
  EXPECT_EQ(pie.slices[5].colour, 32768u + 250);  // red 250, green 128
  EXPECT_EQ(pie.slices[6].colour, 33068u);        // red 44, green 129
  EXPECT_EQ(pie.slices[6].label, "g - 1 шт. - 12.50 %");
  // Carrying on from the eight slices above would give 32768 + 400 = 33168.
  select(folder / "one");
  EXPECT_EQ(pie.slices, (std::vector<Slice>{{1, "x - 1 шт. - 100.00 %", 32768}}));
}

TEST_F(Refresh, AnEmptyFolderClearsThePie) {
  folder.makeFile("full/a.b");
  folder.makeFolder("empty");
  // Gives the pie a slice to lose, since an untouched pie would be empty anyway.
  select(folder / "full");
  select(folder / "empty");
  EXPECT_TRUE(pie.slices.empty());
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + folder / "empty" + "; всего файлов: 0; различных расширений: 0");
}

TEST_F(Refresh, AFolderThatCannotBeEnteredRecountsTheOneShown) {
  folder.makeFile("shown/a.b");
  select(folder / "shown");
  // Added after the first refresh, so a total of 2 shows that the folder was read again.
  folder.makeFile("shown/c.d");
  select(folder / "no such folder");
  EXPECT_EQ(strip.text,
            " Выбрана папка: " + folder / "shown" + "; всего файлов: 2; различных расширений: 2");
  EXPECT_EQ(pie.slices.size(), 2u);
}

TEST_F(Refresh, TheRootKeepsItsSlash) {
  select("/");
  EXPECT_TRUE(strip.text.starts_with(" Выбрана папка: /; всего файлов: ")) << strip.text;
}

TEST_F(Refresh, AFailedRefreshLeavesWhatWasShown) {
  folder.makeFile("shown/a.b");
  // Mode 0311 lets a user enter the folder but not list it. Root would pass over these bits, hence
  // the unprivileged run.
  folder.makeFolder("blind", 0311);
  folder.makeFile("blind/secret.txt");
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

}  // namespace
}  // namespace tallyrix::stats
