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

#include <algorithm>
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

// Each relative PATH is taken from where the report was started, as a script means it;
// --chain keeps the window's way, each from the folder shown before it, byte for byte.
TEST(ReportTool, RelativePathsFromTheStartOrChainedAsInTheWindow) {
  testing::TempFolder t;
  for (const char* name : {"a/x.txt", "b/y.doc", "b/a/deeper.z"}) t.makeFile(name);
  const std::string aBlock = singleSliceBlock(t / "a", "txt - 1 шт. - 100.00 %");
  const std::string bBlock = " Выбрана папка: " + t / "b" +
                             "; всего файлов: 1; различных расширений: 1\n"
                             "doc - 1 шт. - 100.00 %\t1\t32768\n\n";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {{"a", "b"}, 0, aBlock + bBlock, ""},
      {{"b", "a"}, 0, bBlock + aBlock, ""},
      {{"a", "gone", "b"},
       1,
       aBlock + bBlock,
       "tallyrix-report: cannot enter gone: No such file or directory\n"},
      // The chain: b is looked for in a, and a's record printed again.
      {{"--chain", "a", "b"},
       1,
       aBlock + aBlock,
       "tallyrix-report: cannot enter b: No such file or directory\n"},
      {{"b", "a", "--chain"}, 0, bBlock + singleSliceBlock(t / "b/a", "z - 1 шт. - 100.00 %"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto result = report(t.path(), c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// A usage error is one line and a pointer to --help, with status 2 and nothing on
// standard output; long options may be abbreviated and short ones bundled.
TEST(ReportTool, ReadsOptionsAsGetoptDoes) {
  testing::TempFolder t;
  t.makeFile("d/a.b");
  const std::string tryHelp = "Try 'tallyrix-report --help'.\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--bogus"}, "unknown option --bogus (use -- before a path that begins with -)"},
      {{"d", "-rq"}, "unknown option -q"},
      {{"--f=json"}, "option --f=json is ambiguous (--format, --follow, --files0-from, --from)"},
      {{"--recursive=1"}, "option --recursive takes no value"},
      {{"--vers=3"}, "option --version takes no value"},
      {{"d", "--format"}, "option --format needs a value"},
      {{"--format=xml"}, "unknown format xml (text, tsv, csv or json)"},
      {{"-x", "d"}, "--sizes, --follow and --one-file-system are for a census: add -r"},
      {{"-r", "--chain"}, "--chain is for folder refreshes: a census takes each PATH as given"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args[0]);
    const auto result = report(t.path(), c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallyrix-report: " + c.err + "\n" + tryHelp);
  }

  const std::string jsonStart = "{\"schema_version\":1,\"path\":\"d\",";
  const struct {
    std::vector<std::string> args;
    std::string outStart;
  } taken[] = {
      {{"--form=json", "d"}, jsonStart},
      {{"d", "--form", "json"}, jsonStart},
      {{"--rec", "--form=json", "d"}, jsonStart},
      {{"-rx", "--si", "--format=json", "d"}, jsonStart},
      {{"-V"}, "tallyrix-report " TALLYRIX_VERSION "\n"},
      {{"-v"}, "tallyrix-report " TALLYRIX_VERSION "\n"},
      {{"--vers"}, "tallyrix-report " TALLYRIX_VERSION "\n"},
      {{"-rh"}, "Usage: tallyrix-report"},
      {{"--", "--format=json"}, ""},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.args[0]);
    const auto result = report(t.path(), c.args);
    EXPECT_EQ(result.exitCode, c.outStart.empty() ? 1 : 0);
    EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
  }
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
       "schema_version\tpath\tfolder\tfiles\textensions\tfolders_not_read\ttotal_bytes"
       "\ttotal_allocated_bytes\textension\tcount\tshare\tlabel\tcolour\tbytes\tallocated_bytes\n"
       "1\t" +
           d + "\t" + d +
           "\t3\t2\t\t\t\tdoc\t2\t66.67\tdoc - 2 шт. - 66.67 %\t32768\t\t\n"
           "1\t" +
           d + "\t" + d + "\t3\t2\t\t\t\ttxt\t1\t33.33\ttxt - 1 шт. - 33.33 %\t32818\t\t\n"},
      {{"--format=csv", d, "d/c,1.txt"},
       "schema_version,path,folder,files,extensions,folders_not_read,total_bytes,"
       "total_allocated_bytes,extension,count,share,label,colour,bytes,allocated_bytes\r\n"
       "1," +
           d + "," + d +
           ",3,2,,,,doc,2,66.67,doc - 2 шт. - 66.67 %,32768,,\r\n"
           "1," +
           d + "," + d +
           ",3,2,,,,txt,1,33.33,txt - 1 шт. - 33.33 %,32818,,\r\n"
           "1,\"d/c,1.txt\"," +
           d +
           ",3,2,,,,doc,2,66.67,doc - 2 шт. - 66.67 %,32768,,\r\n"
           "1,\"d/c,1.txt\"," +
           d + ",3,2,,,,txt,1,33.33,txt - 1 шт. - 33.33 %,32818,,\r\n"},
      {{"--format=json", d},
       "{\"schema_version\":1,\"path\":\"" + d + "\",\"folder\":\"" + d +
           "\",\"files\":3,\"extensions\":2,\"folders_not_read\":null,\"total_bytes\":null,"
           "\"total_allocated_bytes\":null,\"slices\":[{\"extension\":\"doc\",\"count\":2,"
           "\"share\":\"66.67\",\"label\":\"doc - 2 шт. - 66.67 %\",\"colour\":32768,"
           "\"bytes\":null,\"allocated_bytes\":null},"
           "{\"extension\":\"txt\",\"count\":1,\"share\":\"33.33\",\"label\":"
           "\"txt - 1 шт. - 33.33 "
           "%\",\"colour\":32818,\"bytes\":null,\"allocated_bytes\":null}]}\n"},
      // The records of the chain are those of the report before the schema.
      {{"--chain", "--format", "tsv", d},
       "folder\tfiles\textensions\textension\tcount\tshare\tlabel\tcolour\n" + d +
           "\t3\t2\tdoc\t2\t66.67\tdoc - 2 шт. - 66.67 %\t32768\n" + d +
           "\t3\t2\ttxt\t1\t33.33\ttxt - 1 шт. - 33.33 %\t32818\n"},
      {{"--chain", "--format=csv", d, d + "/c,1.txt"},
       "folder,files,extensions,extension,count,share,label,colour\r\n" + d +
           ",3,2,doc,2,66.67,doc - 2 шт. - 66.67 %,32768\r\n" + d +
           ",3,2,txt,1,33.33,txt - 1 шт. - 33.33 %,32818\r\n" + d +
           ",3,2,doc,2,66.67,doc - 2 шт. - 66.67 %,32768\r\n" + d +
           ",3,2,txt,1,33.33,txt - 1 шт. - 33.33 %,32818\r\n"},
      {{"--chain", "--format=json", d},
       "{\"folder\":\"" + d +
           "\",\"files\":3,\"extensions\":2,\"slices\":[{\"extension\":\"doc\",\"count\":2,"
           "\"share\":\"66.67\",\"label\":\"doc - 2 шт. - 66.67 %\",\"colour\":32768},"
           "{\"extension\":\"txt\",\"count\":1,\"share\":\"33.33\",\"label\":"
           "\"txt - 1 шт. - 33.33 %\",\"colour\":32818}]}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto result = report(t.path(), c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
}

// A path that cannot be entered is an error and prints no record; with --chain the
// refresh runs as in the window: the list stays on the folder it showed, read again, and
// that is what is printed.
TEST(ReportTool, APathThatCannotBeEnteredIsAnErrorAndPrintsNoRecord) {
  testing::TempFolder t;
  t.makeFile("shown/a.b");
  t.makeFile("shown/file.txt");
  t.makeFolder("shut", 0600);
  const struct {
    std::string path;
    std::string reason;
    std::string chainedReason;  // where the chain takes it from the folder shown before it
  } cases[] = {
      {t / "missing", "No such file or directory", "No such file or directory"},
      {"", "No such file or directory", "No such file or directory"},
      {t / "shown/file.txt/under", "Not a directory", "Not a directory"},
      {t / "shut", "Permission denied", "Permission denied"},
      {"shut", "Permission denied", "No such file or directory"},
  };
  const std::string rows = t / "shown" + "\t2\t2\tb\t1\t50.00\tb - 1 шт. - 50.00 %\t32768\n" +
                           t / "shown" + "\t2\t2\ttxt\t1\t50.00\ttxt - 1 шт. - 50.00 %\t32818\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto alone = report(t.path(), {"--format=csv", c.path, "--format=json"}, true);
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.err, "tallyrix-report: cannot enter " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(alone.out, "");

    const auto chained = report(t.path(), {"--chain", "--format=tsv", t / "shown", c.path}, true);
    EXPECT_EQ(chained.exitCode, 1);
    EXPECT_EQ(chained.err,
              "tallyrix-report: cannot enter " + c.path + ": " + c.chainedReason + "\n");
    EXPECT_EQ(chained.out,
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
  const std::string columns =
      "schema_version path folder files extensions folders_not_read total_bytes "
      "total_allocated_bytes extension count share label colour bytes allocated_bytes";
  std::string tsvHeader = columns + "\n";
  std::replace(tsvHeader.begin(), tsvHeader.end(), ' ', '\t');
  std::string csvHeader = columns + "\r\n";
  std::replace(csvHeader.begin(), csvHeader.end(), ' ', ',');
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
       tsvHeader + "1\tenter-only\t" + folder + "\t0\t0" + std::string(10, '\t') + "\n"},
      {t.path(),
       {"--format=csv", folder},
       csvHeader + "1," + folder + "," + folder + ",0,0" + std::string(10, ',') + "\r\n"},
      {t.path(),
       {"--format=json", folder},
       "{\"schema_version\":1,\"path\":\"" + folder + "\",\"folder\":\"" + folder +
           "\",\"files\":0,\"extensions\":0,\"folders_not_read\":null,\"total_bytes\":null,"
           "\"total_allocated_bytes\":null,\"slices\":[]}\n"},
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
