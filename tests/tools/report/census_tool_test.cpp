// SPDX-License-Identifier: MIT
// tallyrix-report -r as a user runs it: its records, its errors and exit codes, its
// figures beside find's on a big tree, and Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "tests/tools/report/wide_tree.h"

namespace tallyrix {
namespace {

const std::string program = TALLYRIX_REPORT_PROGRAM;

void writeBytes(const std::string& path, std::size_t bytes) {
  std::ofstream(path) << std::string(bytes, 'x');
}

testing::ProcessResult report(const std::string& folder, const std::vector<std::string>& args,
                              bool unprivileged = false) {
  return testing::runProgram(program, args, folder, unprivileged, {{"LC_ALL", "C.UTF-8"}});
}

void makeSmallTree(const testing::TempFolder& t) {
  for (const char* name : {"tree/a.TXT", "tree/docs/b.txt", "tree/docs/c.doc", "tree/.hidden",
                           "tree/docs/deep/er/memo."}) {
    t.makeFile(name);
  }
  t.makeLink("tree/docs/link", "deep");
}

TEST(CensusTool, PrintsTheTreesFiguresInEachFormat) {
  testing::TempFolder t;
  makeSmallTree(t);
  const auto text = report(t.path(), {"-r", "tree"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out, " Выбрана папка: " + t / "tree" +
                          "; всего файлов: 6; различных расширений: 4\n"
                          " - 2 шт. - 33.33 %\t2\t32768\n"
                          "txt - 2 шт. - 33.33 %\t2\t32818\n"
                          "doc - 1 шт. - 16.67 %\t1\t32868\n"
                          "hidden - 1 шт. - 16.67 %\t1\t32918\n"
                          "folders not read: 0\n"
                          "\n");

  const auto tsv = report(t.path(), {"--recursive", "--format=tsv", "--sizes", t / "tree/docs"});
  EXPECT_EQ(tsv.exitCode, 0);
  const std::string docs = "1\t" + t / "tree/docs" + "\t" + t / "tree/docs" + "\t4\t3\t0\t4\t0\t";
  EXPECT_EQ(tsv.out,
            "schema_version\tpath\tfolder\tfiles\textensions\tfolders_not_read\ttotal_bytes"
            "\ttotal_allocated_bytes\textension\tcount\tshare\tlabel\tcolour\tbytes"
            "\tallocated_bytes\n" +
                docs + "\t2\t50.00\t - 2 шт. - 50.00 %\t32768\t4\t0\n" + docs +
                "doc\t1\t25.00\tdoc - 1 шт. - 25.00 %\t32818\t0\t0\n" + docs +
                "txt\t1\t25.00\ttxt - 1 шт. - 25.00 %\t32868\t0\t0\n");

  // The PATH as given, relative; the folder as the window would name it.
  const auto json = report(t / "tree", {"-rx", "--format=json", "--", "docs/deep"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(json.out, "{\"schema_version\":1,\"path\":\"docs/deep\",\"folder\":\"" +
                          t / "tree/docs/deep" +
                          "\",\"files\":1,\"extensions\":1,\"folders_not_read\":0,"
                          "\"total_bytes\":null,\"total_allocated_bytes\":null,\"slices\":["
                          "{\"extension\":\"\",\"count\":1,\"share\":\"100.00\",\"label\":"
                          "\" - 1 шт. - 100.00 %\",\"colour\":32768,\"bytes\":null,"
                          "\"allocated_bytes\":null}]}\n");

  // Without a PATH, the current directory's census has an empty path.
  const auto csv = report(t / "tree/docs/deep", {"-r", "--format=csv"});
  EXPECT_EQ(csv.exitCode, 0);
  EXPECT_EQ(csv.out.substr(csv.out.find('\n') + 1),
            "1,," + t / "tree/docs/deep" + ",1,1,0,,,,1,100.00, - 1 шт. - 100.00 %,32768,,\r\n");
}

TEST(CensusTool, NamesEachFolderItCannotReadAndGoesOn) {
  testing::TempFolder t;
  makeSmallTree(t);
  t.makeFile("tree/closed/secret.doc");
  chmod((t / "tree/closed").c_str(), 0);
  const auto result = report(t.path(), {"-r", "tree", "missing"}, true);
  if (result.exitCode == 125) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "tallyrix-report: cannot read tree/closed: Permission denied\n"
            "tallyrix-report: cannot read missing: No such file or directory\n");
  EXPECT_NE(result.out.find("; всего файлов: 6; различных расширений: 4\n"), std::string::npos);
  EXPECT_NE(result.out.find("\nfolders not read: 1\n\n Выбрана папка: missing; всего файлов: 0;"
                            " различных расширений: 0\nfolders not read: 1\n\n"),
            std::string::npos)
      << result.out;
}

// Each PATH is a census of its own tree: a file with a name in each of two PATHs is
// sized in each record, and once in a record whose tree holds both names.
TEST(CensusTool, SizesAFileWithNamesInTwoPathsInEachPathsRecord) {
  testing::TempFolder t;
  t.makeFolder("both/one");
  t.makeFolder("both/two");
  writeBytes(t / "both/one/x.bin", 5000);
  ASSERT_EQ(link((t / "both/one/x.bin").c_str(), (t / "both/two/y.bin").c_str()), 0);
  const auto result =
      report(t.path(), {"-r", "--sizes", "--format=tsv", "both/one", "both/two", "both"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> bytes;  // each record's total_bytes and its slice's count
  std::istringstream rows(result.out);
  std::string row;
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    std::vector<std::string> fields;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    ASSERT_EQ(fields.size(), 15u) << row;
    bytes.push_back(fields[1] + " " + fields[9] + " " + fields[6]);
  }
  EXPECT_EQ(bytes, (std::vector<std::string>{"both/one 1 5000", "both/two 1 5000", "both 2 5000"}));
}

// A shard's record in each format: which part it is, how the census walked, and with
// --sizes each file with several names it met. This tree has no folders at depth 2, so
// part 0 counts it all and part 1 nothing.
TEST(CensusTool, PrintsAShardsRecordInEachFormat) {
  testing::TempFolder t;
  t.makeFile("tree/a.txt");
  t.makeFile("tree/left-out.o");
  t.makeFolder("tree/sub");
  t.makeFolder("tree/sub2");
  writeBytes(t / "tree/sub/b.bin", 5000);
  ASSERT_EQ(link((t / "tree/sub/b.bin").c_str(), (t / "tree/sub2/c.BIN").c_str()), 0);
  struct stat file;
  ASSERT_EQ(stat((t / "tree/sub/b.bin").c_str(), &file), 0);
  const std::string allocated = std::to_string(static_cast<std::uint64_t>(file.st_blocks) * 512);
  const std::string head = "{\"schema_version\":1,\"path\":\"tree\",\"folder\":\"" + t / "tree";
  const std::string options =
      ",\"options\":{\"sizes\":true,\"follow\":false,\"one_file_system\":false,"
      "\"exclude\":[\"*.o\",\"none\"]}";

  const auto first = report(t.path(), {"-r", "--sizes", "--shard=0/2", "--exclude=*.o", "--exclude",
                                       "none", "--format=json", "tree"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out,
            head +
                "\",\"files\":3,\"extensions\":2,\"folders_not_read\":0,\"total_bytes\":5000,"
                "\"total_allocated_bytes\":" +
                allocated +
                ",\"slices\":[{\"extension\":\"bin\",\"count\":2,\"share\":\"66.67\","
                "\"label\":\"bin - 2 шт. - 66.67 %\",\"colour\":32768,\"bytes\":5000,"
                "\"allocated_bytes\":" +
                allocated +
                "},{\"extension\":\"txt\",\"count\":1,\"share\":\"33.33\",\"label\":"
                "\"txt - 1 шт. - 33.33 %\",\"colour\":32818,\"bytes\":0,\"allocated_bytes\":0}],"
                "\"shard\":{\"index\":0,\"count\":2,\"depth\":2}" +
                options + ",\"linked_files\":[{\"device\":" +
                std::to_string(static_cast<std::uint64_t>(file.st_dev)) +
                ",\"inode\":" + std::to_string(static_cast<std::uint64_t>(file.st_ino)) +
                ",\"extension\":\"bin\",\"bytes\":5000,\"allocated_bytes\":" + allocated + "}]}\n");

  const auto second = report(t.path(), {"-r", "--sizes", "--shard=1/2", "--exclude=*.o",
                                        "--exclude=none", "--format=json", "tree"});
  EXPECT_EQ(second.out, head +
                            "\",\"files\":0,\"extensions\":0,\"folders_not_read\":0,"
                            "\"total_bytes\":0,\"total_allocated_bytes\":0,\"slices\":[],"
                            "\"shard\":{\"index\":1,\"count\":2,\"depth\":2}" +
                            options + ",\"linked_files\":[]}\n");

  // Without sizes, no files are listed; TSV and CSV carry the part in columns of its own.
  const auto tsv = report(t.path(), {"-r", "--shard=1/2", "--format=tsv", "tree"});
  EXPECT_EQ(tsv.out,
            "schema_version\tpath\tfolder\tfiles\textensions\tfolders_not_read\ttotal_bytes"
            "\ttotal_allocated_bytes\textension\tcount\tshare\tlabel\tcolour\tbytes"
            "\tallocated_bytes\tshard_index\tshard_count\tshard_depth\n"
            "1\ttree\t" +
                t / "tree" + "\t0\t0\t0\t\t\t\t\t\t\t\t\t\t1\t2\t2\n");
  const auto json = report(t.path(), {"-r", "--shard=1/2", "--format=json", "tree"});
  EXPECT_EQ(json.out.find("linked_files"), std::string::npos) << json.out;
  const auto text = report(t.path(), {"-r", "--shard=0/2", "--exclude=*.o", "tree"});
  EXPECT_NE(
      text.out.find("\nshard: 0 of 2, split at depth 2\nexcluded: *.o\nfolders not read: 0\n"),
      std::string::npos)
      << text.out;
}

// --shard=env takes the part from a launcher's environment: OpenMPI's first, SLURM's,
// then PMI's.
TEST(CensusTool, TakesItsShardFromTheLaunchersEnvironment) {
  testing::TempFolder t;
  t.makeFile("tree/a.txt");
  const std::vector<std::string> names = {"OMPI_COMM_WORLD_RANK",
                                          "OMPI_COMM_WORLD_SIZE",
                                          "SLURM_PROCID",
                                          "SLURM_NTASKS",
                                          "PMI_RANK",
                                          "PMI_SIZE"};
  struct Case {
    std::vector<std::optional<std::string>> values;  // for each of names
    std::string shard;  // as the JSON record gives it; empty for a usage error
  };
  const std::vector<Case> cases = {
      {{"2", "5", "1", "3", "0", "2"}, "{\"index\":2,\"count\":5,\"depth\":1}"},
      {{std::nullopt, std::nullopt, "1", "3", "0", "2"}, "{\"index\":1,\"count\":3,\"depth\":1}"},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "0", "2"},
       "{\"index\":0,\"count\":2,\"depth\":1}"},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, ""},
      {{"3", "3", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, ""},
  };
  for (const Case& c : cases) {
    std::vector<testing::EnvironmentChange> environment = {{"LC_ALL", "C.UTF-8"}};
    for (std::size_t i = 0; i < names.size(); ++i) environment.push_back({names[i], c.values[i]});
    const auto result = testing::runProgram(program, {"-r", "--shard=env", "--format=json", "tree"},
                                            t.path(), false, environment);
    if (c.shard.empty()) {
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_TRUE(result.err.starts_with("tallyrix-report: --shard=env: no rank and size"))
          << result.err;
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_NE(result.out.find(",\"shard\":" + c.shard + ","), std::string::npos) << result.out;
    }
  }
}

TEST(CensusTool, RefusesAShardOrAPatternItCannotTake) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-r", "--shard=2/2"}, "--shard takes K/N with 0 <= K < N, or env, not 2/2"},
      {{"-r", "--shard=0/0"}, "--shard takes K/N with 0 <= K < N, or env, not 0/0"},
      {{"-r", "--shard=1"}, "--shard takes K/N with 0 <= K < N, or env, not 1"},
      {{"-r", "--shard=-1/2"}, "--shard takes K/N with 0 <= K < N, or env, not -1/2"},
      {{"-r", "--shard=a/b"}, "--shard takes K/N with 0 <= K < N, or env, not a/b"},
      {{"-r", "--shard=0/2", "--follow"},
       "--shard cannot take --follow: a shard cannot know which folders the others reach "
       "through links"},
      {{"--shard=0/2"}, "--exclude and --shard are for a census: add -r"},
      {{"--exclude=*.o", "."}, "--exclude and --shard are for a census: add -r"},
      {{"-r", "--exclude"}, "option --exclude needs a value"},
  };
  for (const auto& [arguments, error] : cases) {
    const auto result = report("/", arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.back();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallyrix-report: " + error + "\nTry 'tallyrix-report --help'.\n");
  }
}

// The shards of a census, each walked by a process of its own, merged: byte for byte the
// census of the whole tree in every format, for 1 to 16 shards, on a tree that splits at
// depth 3 (1,440 folders there) with files at every depth, names that are not UTF-8 and
// files with names in many subtrees.
TEST(CensusTool, ShardsMergedPrintTheWholeCensusByteForByte) {
  testing::TempFolder t;
  testing::makeWideTree(t, "tree");
  // With sizes, for every number of shards; leaving names out, which the merged record
  // lists as the census does, for a few.
  struct Walk {
    std::vector<std::string> options;
    std::vector<int> counts;
  };
  const std::vector<Walk> walks = {
      {{"--sizes"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {{"--sizes", "--exclude=*.arc", "--exclude=c1?"}, {3, 7}}};
  for (const Walk& walk : walks) {
    std::map<std::string, std::string> whole;
    for (const char* format : {"text", "tsv", "csv", "json"}) {
      std::vector<std::string> arguments = {"-r", std::string("--format=") + format, "tree"};
      arguments.insert(arguments.begin() + 1, walk.options.begin(), walk.options.end());
      whole[format] = report(t.path(), arguments).out;
    }
    for (const int count : walk.counts) {
      std::vector<std::string> merge = {"--merge", ""};
      for (int index = 0; index < count; ++index) {
        std::vector<std::string> arguments = {
            "-r", "--format=json", "--shard=" + std::to_string(index) + "/" + std::to_string(count),
            "tree"};
        arguments.insert(arguments.begin() + 1, walk.options.begin(), walk.options.end());
        const auto part = report(t.path(), arguments);
        ASSERT_EQ(part.exitCode, 0) << part.err;
        const std::string name = "part-" + std::to_string(index) + ".json";
        std::ofstream(t / name) << part.out;
        merge.push_back(name);
      }
      for (const auto& [format, expected] : whole) {
        merge[1] = "--format=" + format;
        const auto merged = report(t.path(), merge);
        EXPECT_EQ(merged.err, "") << count << " shards, " << format;
        EXPECT_EQ(merged.out, expected)
            << walk.options.back() << ", " << count << " shards, " << format;
      }
    }
  }
}

TEST(CensusTool, RefusesTreeOptionsWithoutACensusAndUnknownLetters) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--sizes"}, {"--follow", "."}, {"-x"}, {"-rq"}}) {
    const auto result = report("/", arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments[0];
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("tallyrix-report: ")) << result.err;
  }
}

// Files made fast: mknod on the folder, no open.
void makeFiles(const std::string& folder, int count, int seed) {
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
  static const char* const extensions[] = {"txt", "TXT", "Jpg", "jpg", "tar.gz", "c",
                                           "",    "h",   "PNG", "md",  "x.y.Z",  "Txt"};
  for (int i = 0; i < count; ++i) {
    const int pick = (i * 7 + seed) % 14;
    std::string name = "f" + std::to_string(i);
    if (pick < 12) {
      name += "." + std::string(extensions[pick]);
    } else if (pick == 12) {
      name = "." + name;  // a hidden file: its key is what follows the dot
    } else {
      name += ".";  // the empty key
    }
    ASSERT_EQ(mknod((folder + "/" + name).c_str(), S_IFREG | 0644, 0), 0) << name;
  }
}

std::map<std::string, long> tallyOfRows(const std::string& rows, std::size_t keyColumn,
                                        std::size_t countColumn) {
  std::map<std::string, long> tally;
  std::istringstream lines(rows);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (line.ends_with('\t')) fields.emplace_back();
    if (fields.size() <= std::max(keyColumn, countColumn)) continue;
    const std::string& count = fields[countColumn];
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
    tally[fields[keyColumn]] = std::stol(count);
  }
  return tally;
}

TEST(CensusTool, CountsWhatFindFindsOnTwoHundredThousandFiles) {
  testing::TempFolder t;
  const std::string root = t / "big";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  int made = 0;
  for (int top = 0; top < 20; ++top) {
    std::string folder = root + "/t" + std::to_string(top);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int depth = 0; depth < top % 6; ++depth) {
      folder += "/d" + std::to_string(depth);
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    for (int leaf = 0; leaf < 100; ++leaf) {
      makeFiles(folder + "/" + (leaf % 9 == 0 ? ".l" : "l") + std::to_string(leaf), 100,
                top * 100 + leaf);
      made += 100;
    }
  }
  t.makeLink("big/t1/to-folder.LNK", "../t2");
  t.makeLink("big/t1/to-file", "l1/f1.txt");
  t.makeFifo("big/t3/pipe.fifo");
  ASSERT_EQ(made, 200000);

  const auto census = report(t.path(), {"-r", "--format=tsv", "big"});
  ASSERT_EQ(census.exitCode, 0) << census.err;
  const auto found = testing::runProgram(
      "/bin/sh",
      {"-c",
       "find big ! -type d -printf '%f\\n' | LC_ALL=C awk -F. "
       "'{ k = NF > 1 ? tolower($NF) : \"\"; c[k]++ } END { for (k in c) print k \"\\t\" c[k] }'"},
      t.path());
  ASSERT_EQ(found.exitCode, 0) << found.err;
  const auto ours = tallyOfRows(census.out, 8, 9);
  const auto theirs = tallyOfRows(found.out, 0, 1);
  EXPECT_EQ(ours, theirs);
  long total = 0;
  for (const auto& [key, count] : ours) total += count;
  EXPECT_EQ(total, 200003);
}

// Starts the program with its output on a pipe, as a shell would, and returns its pid.
pid_t start(const std::vector<std::string>& arguments, const std::string& folder, int& out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  out = pipeFds[0];
  return child;
}

TEST(CensusTool, InterruptEndsItAtOnceWithNothingHalfPrinted) {
  testing::TempFolder t;
  for (int folder = 0; folder < 40; ++folder) {
    makeFiles(t / ("tree-" + std::to_string(folder)), 500, folder);
  }
  ASSERT_EQ(mkdir((t / "all").c_str(), 0755), 0);
  for (int folder = 0; folder < 40; ++folder) {
    const std::string name = "tree-" + std::to_string(folder);
    ASSERT_EQ(rename((t / name).c_str(), (t / ("all/" + name)).c_str()), 0);
  }
  const auto once = report(t.path(), {"-r", "all"});
  ASSERT_EQ(once.exitCode, 0);

  // The same tree many times over: the interrupt comes while records are being printed.
  std::vector<std::string> arguments{"-r"};
  for (int i = 0; i < 400; ++i) arguments.emplace_back("all");
  int out = -1;
  const pid_t child = start(arguments, t.path(), out);
  ASSERT_GT(child, 0);
  std::string printed;
  char buffer[65536];
  ssize_t got = read(out, buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  printed.append(buffer, static_cast<std::size_t>(got));
  kill(child, SIGINT);
  while ((got = read(out, buffer, sizeof buffer)) > 0) {
    printed.append(buffer, static_cast<std::size_t>(got));
  }
  close(out);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::size_t records = printed.size() / once.out.size();
  EXPECT_LT(records, 400u);
  std::string whole;
  for (std::size_t i = 0; i < records; ++i) whole += once.out;
  EXPECT_EQ(printed, whole) << "a record was cut";
}

}  // namespace
}  // namespace tallyrix
