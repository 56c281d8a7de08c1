// SPDX-License-Identifier: MIT
// tallyrix-report as a user runs it: its blocks byte for byte, its escapes, its exit codes,
// on names and paths nobody prepared for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/deep_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix {
namespace {

const std::string program = TALLYRIX_REPORT_PROGRAM;

testing::ProcessResult report(const std::string& folder, const std::vector<std::string>& args,
                              bool unprivileged = false) {
  return testing::runProgram(program, args, folder, unprivileged);
}

// The block of a folder that holds one file.
std::string singleSliceBlock(const std::string& folder, const std::string& label) {
  return " Выбрана папка: " + folder + "; всего файлов: 1; различных расширений: 1\n" + label +
         "\t1\t32768\n\n";
}

TEST(ReportTool, PrintsOneBlockPerPath) {
  testing::TempFolder t;
  for (const char* name : {"docs/a.doc", "docs/b.doc", "docs/c.txt", "other/x.y"}) t.makeFile(name);
  const auto result = report(t.path(), {t / "docs", t / "other"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, " Выбрана папка: " + t / "docs" +
                            "; всего файлов: 3; различных расширений: 2\n"
                            "doc - 2 шт. - 66.67 %\t2\t32768\n"
                            "txt - 1 шт. - 33.33 %\t1\t32818\n"
                            "\n"
                            " Выбрана папка: " +
                            t / "other" +
                            "; всего файлов: 1; различных расширений: 1\n"
                            "y - 1 шт. - 100.00 %\t1\t32768\n"
                            "\n");
}

TEST(ReportTool, WithoutAPathShowsTheWorkingDirectoryAsAtStartUp) {
  testing::TempFolder t;
  t.makeFile("only.file");
  const auto result = report(t.path(), {});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, singleSliceBlock(t.path(), "file - 1 шт. - 100.00 %"));
}

TEST(ReportTool, EscapesWhatCouldBreakALine) {
  testing::TempFolder t;
  const std::string odd = "tab\there back\\slash new\nline \x01\x7f \xff";
  for (const std::string name : {"n.\x1bZ", "w.\x01", "x.T\nX", "y.b\\C", "z.\xff\xfeQ"}) {
    t.makeFile(odd + "/" + name);
  }
  const auto result = report(t.path(), {"--", t / odd});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, " Выбрана папка: " + t.path() +
                            "/tab\\there back\\\\slash new\\nline \\x01\\x7f \xff"
                            "; всего файлов: 5; различных расширений: 5\n"
                            "\\x1bz - 1 шт. - 20.00 %\t1\t32768\n"
                            "\\x01 - 1 шт. - 20.00 %\t1\t32818\n"
                            "t\\nx - 1 шт. - 20.00 %\t1\t32868\n"
                            "b\\\\c - 1 шт. - 20.00 %\t1\t32918\n"
                            "\xff\xfeq - 1 шт. - 20.00 %\t1\t32968\n\n");
}

TEST(ReportTool, ReportsFailuresAndGoesOn) {
  testing::TempFolder t;
  t.makeFile("shown/a.b");
  t.makeFolder("blind", 0311);
  t.makeFile("blind/secret.txt");
  const auto result = report(t.path(), {t / "blind/secret.txt", t / "shown"}, true);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "tallyrix-report: Invalid file name - " + t / "blind/secret.txt" + "\n");
  EXPECT_EQ(result.out, singleSliceBlock(t / "shown", "b - 1 шт. - 100.00 %"));
}

TEST(ReportTool, RefusesUnknownOptions) {
  testing::TempFolder t;
  const auto result = report(t.path(), {"-x"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("Usage: tallyrix-report"), std::string::npos);
}

// Each format through the whole tool: the figures of a real refresh reach every column.
TEST(ReportTool, WritesTheFormatAskedFor) {
  testing::TempFolder t;
  for (const char* name : {"d/a.doc", "d/b.DOC", "d/c,1.txt"}) t.makeFile(name);
  const std::string d = t / "d";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--format=text", d},
       " Выбрана папка: " + d + "; всего файлов: 3; различных расширений: 2\n" +
           "doc - 2 шт. - 66.67 %\t2\t32768\ntxt - 1 шт. - 33.33 %\t1\t32818\n\n"},
      {{"--format", "tsv", d},
       "folder\tfiles\textensions\textension\tcount\tshare\tlabel\tcolour\n" + d +
           "\t3\t2\tdoc\t2\t66.67\tdoc - 2 шт. - 66.67 %\t32768\n" + d +
           "\t3\t2\ttxt\t1\t33.33\ttxt - 1 шт. - 33.33 %\t32818\n"},
      {{"--format=csv", d, d + "/c,1.txt"},
       "folder,files,extensions,extension,count,share,label,colour\r\n" + d +
           ",3,2,doc,2,66.67,doc - 2 шт. - 66.67 %,32768\r\n" + d +
           ",3,2,txt,1,33.33,txt - 1 шт. - 33.33 %,32818\r\n" + d +
           ",3,2,doc,2,66.67,doc - 2 шт. - 66.67 %,32768\r\n" + d +
           ",3,2,txt,1,33.33,txt - 1 шт. - 33.33 %,32818\r\n"},
      {{"--format=json", d},
       "{\"folder\":\"" + d +
           "\",\"files\":3,\"extensions\":2,\"slices\":[{\"extension\":\"doc\",\"count\":2,"
           "\"share\":\"66.67\",\"label\":\"doc - 2 шт. - 66.67 %\",\"colour\":32768},"
           "{\"extension\":\"txt\",\"count\":1,\"share\":\"33.33\",\"label\":"
           "\"txt - 1 шт. - 33.33 %\",\"colour\":32818}]}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto result = report(t.path(), c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
}

// A path that cannot be entered is an error, yet the refresh runs as in the window: the
// list stays on the folder it showed, read again, and that is what is printed.
TEST(ReportTool, APathThatCannotBeEnteredIsAnErrorAndTheListStays) {
  testing::TempFolder t;
  t.makeFile("shown/a.b");
  t.makeFile("shown/file.txt");
  t.makeFolder("shut", 0600);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {t / "missing", "No such file or directory"},
      {"", "No such file or directory"},
      {t / "shown/file.txt/under", "Not a directory"},
      {t / "shut", "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = report(t.path(), {"--format=tsv", t / "shown", c.path}, true);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tallyrix-report: cannot enter " + c.path + ": " + c.reason + "\n");
    const std::string rows = t / "shown" + "\t2\t2\tb\t1\t50.00\tb - 1 шт. - 50.00 %\t32768\n" +
                             t / "shown" + "\t2\t2\ttxt\t1\t50.00\ttxt - 1 шт. - 50.00 %\t32818\n";
    EXPECT_EQ(result.out,
              "folder\tfiles\textensions\textension\tcount\tshare\tlabel\tcolour\n" + rows + rows);
  }
}

// A folder that can be entered but not listed shows as empty, as in the window, and the
// report says why, in every format, whether it is given or is where the report starts.
TEST(ReportTool, AFolderThatCannotBeListedIsNamedAndItsRecordStays) {
  testing::TempFolder t;
  t.makeFile("enter-only/hidden.txt");
  chmod((t / "enter-only").c_str(), 0711);
  const std::string folder = t / "enter-only";
  const std::string summary =
      " Выбрана папка: " + folder + "; всего файлов: 0; различных расширений: 0\n";
  const struct {
    std::string startIn;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {t.path(), {folder}, summary + "\n"},
      {t.path(),
       {"--format=tsv", "enter-only"},
       "folder\tfiles\textensions\textension\tcount\tshare\tlabel\tcolour\n" + folder +
           "\t0\t0\t\t\t\t\t\n"},
      {t.path(),
       {"--format=csv", folder},
       "folder,files,extensions,extension,count,share,label,colour\r\n" + folder + ",0,0,,,,,\r\n"},
      {t.path(),
       {"--format=json", folder},
       "{\"folder\":\"" + folder + "\",\"files\":0,\"extensions\":0,\"slices\":[]}\n"},
      {folder, {}, summary + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no path" : c.args.front());
    const auto result = report(c.startIn, c.args, true);
    if (result.exitCode == 125) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result.exitCode, 1);
    const std::string named = c.args.empty() ? folder : c.args.back();
    EXPECT_EQ(result.err, "tallyrix-report: cannot read " + named + ": Permission denied\n");
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(ReportTool, AnswersHelpAndVersion) {
  testing::TempFolder t;
  const auto version = report(t.path(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tallyrix-report " TALLYRIX_VERSION "\n");
  const auto help = report(t.path(), {"x", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--format=FORMAT"), std::string::npos);
  const auto badFormat = report(t.path(), {"--format=xml"});
  EXPECT_EQ(badFormat.exitCode, 2);
  EXPECT_EQ(badFormat.out, "");
  EXPECT_NE(badFormat.err.find("unknown format xml"), std::string::npos);
}

TEST(ReportOddPaths, ARelativeFolderNamedLikeAnOptionWithInvalidUtf8) {
  testing::TempFolder t;
  const std::string name = "-\xff dir";
  t.makeFile(name + "/a.b");
  const auto result = report(t.path(), {"--", name});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, singleSliceBlock(t / name, "b - 1 шт. - 100.00 %"));
}

TEST(ReportOddPaths, AFolderDeeperThanThePathLimit) {
  testing::TempFolder t;
  const testing::DeepFolder deep(t.path(), PATH_MAX + 300);
  deep.makeFile("x.deep");
  const auto result = report(t.path(), {deep.path()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, singleSliceBlock(deep.path(), "deep - 1 шт. - 100.00 %"));
}

// Where the report's standard output goes when it cannot take what is written.
enum class BrokenOutput { full, closed, pipeWithoutReader, pipeWithoutReaderSigpipeIgnored };

struct BrokenOutputRun {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string err;
};

BrokenOutputRun runWithBrokenOutput(const std::string& folder, const std::vector<std::string>& args,
                                    BrokenOutput output) {
  int err[2];
  int out[2];
  if (pipe(err) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  close(out[0]);  // a pipe nobody reads from
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    switch (output) {
      case BrokenOutput::full:
        dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
      case BrokenOutput::closed:
        close(STDOUT_FILENO);
        break;
      case BrokenOutput::pipeWithoutReader:
      case BrokenOutput::pipeWithoutReaderSigpipeIgnored:
        dup2(out[1], STDOUT_FILENO);
        break;
    }
    close(out[1]);
    signal(SIGPIPE, output == BrokenOutput::pipeWithoutReaderSigpipeIgnored ? SIG_IGN : SIG_DFL);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(err[1]);
  close(out[1]);
  BrokenOutputRun run{};
  char buffer[4096];
  for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) {
    run.err.append(buffer, static_cast<std::size_t>(got));
  }
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A write that fails is never hidden: the full disk, a closed standard output and a pipe
// nobody reads (with SIGPIPE ignored) each end the report with one line and status 1,
// whatever it was writing; with SIGPIPE as it comes, the pipe ends it as it ends any tool.
TEST(ReportOutput, AFailedWriteIsSaidAndEndsWithStatusOne) {
  testing::TempFolder t;
  t.makeFile("a.txt");
  const std::string cannotWrite = "tallyrix-report: cannot write the output: ";
  const struct {
    std::vector<std::string> args;
    BrokenOutput output;
    int status;
    std::string err;
  } cases[] = {
      {{t.path()}, BrokenOutput::full, 1, cannotWrite + "No space left on device\n"},
      {{"--format=json", t.path()},
       BrokenOutput::full,
       1,
       cannotWrite + "No space left on device\n"},
      {{"--version"}, BrokenOutput::full, 1, cannotWrite + "No space left on device\n"},
      {{"-r", t.path()}, BrokenOutput::full, 1, cannotWrite + "No space left on device\n"},
      {{t.path()}, BrokenOutput::closed, 1, cannotWrite + "Bad file descriptor\n"},
      {{"--format=csv", t.path()}, BrokenOutput::closed, 1, cannotWrite + "Bad file descriptor\n"},
      {{t.path()}, BrokenOutput::pipeWithoutReaderSigpipeIgnored, 1, cannotWrite + "Broken pipe\n"},
      {{t.path()}, BrokenOutput::pipeWithoutReader, 128 + SIGPIPE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " output " + std::to_string(static_cast<int>(c.output)));
    const BrokenOutputRun run = runWithBrokenOutput(t.path(), c.args, c.output);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace tallyrix
