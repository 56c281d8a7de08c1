// SPDX-License-Identifier: MIT
// tallyrix's command line as a user and a packager meet it: the help and the version
// over ssh or in a package build (no display), and a FOLDER that cannot be entered, said
// before anything needs a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "ui/program_version.h"

namespace tallyrix {
namespace {

const std::vector<testing::EnvironmentChange> noDisplay = {{"DISPLAY", std::nullopt},
                                                           {"WAYLAND_DISPLAY", std::nullopt},
                                                           {"QT_QPA_PLATFORM", std::nullopt}};

TEST(CommandLine, AnswersOrRefusesBeforeAnyWindow) {
  testing::TempFolder t;
  t.makeFile("file.txt");
  const struct {
    std::vector<std::string> args;
    std::vector<testing::EnvironmentChange> environment;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--version"}, noDisplay, 0, "tallyrix " TALLYRIX_VERSION "\n", ""},
      {{"-v"}, noDisplay, 0, "tallyrix " TALLYRIX_VERSION "\n", ""},
      {{"-V"}, noDisplay, 0, "tallyrix " TALLYRIX_VERSION "\n", ""},
      {{"--vers"}, noDisplay, 0, "tallyrix " TALLYRIX_VERSION "\n", ""},
      {{"folder", "-Vh"}, noDisplay, 0, "tallyrix " TALLYRIX_VERSION "\n", ""},
      // Usage errors are found before a display is needed, each in one line.
      {{"--version=3"},
       noDisplay,
       2,
       "",
       "tallyrix: option --version takes no value\nTry 'tallyrix --help'.\n"},
      {{"--bogus"},
       noDisplay,
       2,
       "",
       "tallyrix: unknown option --bogus (use -- before a FOLDER that begins with -)\n"
       "Try 'tallyrix --help'.\n"},
      {{"-q"}, noDisplay, 2, "", "tallyrix: unknown option -q\nTry 'tallyrix --help'.\n"},
      {{"missing", "-style"},
       noDisplay,
       2,
       "",
       "tallyrix: option -style needs a value\nTry 'tallyrix --help'.\n"},
      {{t / "missing"},
       noDisplay,
       1,
       "",
       "tallyrix: cannot enter " + t / "missing" + ": No such file or directory\n"},
      {{"--", "file.txt"}, noDisplay, 1, "", "tallyrix: cannot enter file.txt: Not a directory\n"},
      {{"a", "b"},
       noDisplay,
       2,
       "",
       "tallyrix: only one FOLDER can be given\nTry 'tallyrix --help'.\n"},
      // Qt's own options, with their values, are let through; what is left is read.
      {{"-platform", "offscreen", "missing"},
       noDisplay,
       1,
       "",
       "tallyrix: cannot enter missing: No such file or directory\n"},
      {{"--style=Fusion", "-reverse", "--platform", "offscreen", "missing"},
       noDisplay,
       1,
       "",
       "tallyrix: cannot enter missing: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto result =
        testing::runProgram(TALLYRIX_PROGRAM, c.args, t.path(), false, c.environment);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    // Qt may say where it keeps its runtime files; only our own lines count.
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
}

TEST(CommandLine, HelpNamesTheFolderArgumentWithoutADisplay) {
  testing::TempFolder t;
  const auto result = testing::runProgram(TALLYRIX_PROGRAM, {"--help"}, t.path(), false, noDisplay);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("[FOLDER]"), std::string::npos);
  EXPECT_NE(result.out.find("--version"), std::string::npos);
}

// The help and the version never hide a failed write: a full disk or a closed standard
// output is said, with status 1.
TEST(CommandLine, AHelpOrVersionThatCannotBeWrittenIsStatusOne) {
  testing::TempFolder t;
  for (const std::string option : {"--help", "--version"}) {
    for (const std::string redirect : {" > /dev/full", " >&-"}) {
      SCOPED_TRACE(option + redirect);
      const auto result =
          testing::runProgram("/bin/sh", {"-c", "\"$0\" " + option + redirect, TALLYRIX_PROGRAM},
                              t.path(), false, noDisplay);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_TRUE(result.err.starts_with("tallyrix: cannot write the output: ")) << result.err;
    }
  }
}

TEST(CommandLine, AFolderTheUserMayNotEnter) {
  testing::TempFolder t;
  t.makeFolder("shut", 0600);
  const auto result = testing::runProgram(TALLYRIX_PROGRAM, {"shut"}, t.path(), true, noDisplay);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "tallyrix: cannot enter shut: Permission denied\n");
}

// Where no display can be opened the window says so in one line and ends with status 1:
// no abort, so no core left in the folder being counted.
TEST(CommandLine, NoDisplayIsOneLineAndStatusOne) {
  testing::TempFolder t;
  // A display nobody serves: no socket of that number.
  int unused = 90;
  while (access(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), F_OK) == 0) ++unused;
  const std::string display = ":" + std::to_string(unused);
  const struct {
    std::vector<testing::EnvironmentChange> environment;
    std::string err;
  } cases[] = {
      {noDisplay,
       "tallyrix: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {{{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
       "tallyrix: cannot open the display: could not connect to display " + display + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const auto result = testing::runProgram(TALLYRIX_PROGRAM, {}, t.path(), false, c.environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace tallyrix
