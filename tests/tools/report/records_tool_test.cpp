// SPDX-License-Identifier: MIT
// tallyrix-report on census records: the shards of a tree merged back into its census
// byte for byte, records that are not one census refused, two censuses compared, and the
// keys sorted and cut at the top.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix {
namespace {

const std::string program = TALLYRIX_REPORT_PROGRAM;

testing::ProcessResult report(const std::string& folder, const std::vector<std::string>& args) {
  return testing::runProgram(program, args, folder, false, {{"LC_ALL", "C.UTF-8"}});
}

using testing::writeFile;

// The key a census gives a name made of ASCII: after the last ".", lower-cased.
std::string keyOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string key = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return key;
}

// The "linked_files" a shard writer gives for the files of `folder` (one level, as the
// fixtures are): each file with several names once, under the least key met there.
std::string linkedFilesOf(const std::string& folder, const std::vector<std::string>& names) {
  std::map<std::pair<dev_t, ino_t>, std::tuple<std::string, off_t, blkcnt_t>> files;
  for (const std::string& name : names) {
    struct stat status;
    if (lstat((folder + "/" + name).c_str(), &status) != 0 || status.st_nlink < 2) continue;
    const auto [at, added] = files.try_emplace({status.st_dev, status.st_ino}, keyOf(name),
                                               status.st_size, status.st_blocks);
    if (!added && keyOf(name) < std::get<0>(at->second)) std::get<0>(at->second) = keyOf(name);
  }
  std::string json = "[";
  for (const auto& [identity, file] : files) {
    if (json.size() > 1) json += ",";
    json += "{\"device\":" + std::to_string(identity.first) +
            ",\"inode\":" + std::to_string(identity.second) + ",\"extension\":\"" +
            std::get<0>(file) + "\",\"bytes\":" + std::to_string(std::get<1>(file)) +
            ",\"allocated_bytes\":" + std::to_string(std::get<2>(file) * 512) + "}";
  }
  return json + "]";
}

// A census record of a subtree made into shard `index` of `count` of the tree at `path`
// (folder `folder`), as a shard writer would give it.
std::string asShard(const std::string& record, const std::string& path, const std::string& folder,
                    int index, int count, const std::string& linkedFiles) {
  const std::size_t files = record.find(",\"files\":");
  return "{\"schema_version\":1,\"path\":\"" + path + "\",\"folder\":\"" + folder +
         "\",\"shard\":{\"index\":" + std::to_string(index) +
         ",\"count\":" + std::to_string(count) +
         ",\"depth\":1},\"options\":{\"sizes\":true,\"follow\":false,\"one_file_system\":false,"
         "\"exclude\":[]},\"linked_files\":" +
         linkedFiles + record.substr(files);
}

const std::vector<std::string> formats = {"text", "tsv", "csv", "json"};

// Four subtrees, files linked across them (so that two shards meet one file) and within
// one, and names whose keys are not UTF-8 or hold a backslash or a control byte.
struct ShardedTree {
  testing::TempFolder t;
  std::map<std::string, std::vector<std::string>> names;
  int count = 4;

  void file(const std::string& shard, const std::string& name, const std::string& content) {
    writeFile(t / ("tree/" + shard + "/" + name), content);
    names[shard].push_back(name);
  }
  void link(const std::string& from, const std::string& shard, const std::string& name) {
    mkdir((t / ("tree/" + shard)).c_str(), 0755);
    EXPECT_EQ(::link((t / ("tree/" + from)).c_str(), (t / ("tree/" + shard + "/" + name)).c_str()),
              0);
    names[shard].push_back(name);
  }

  // `shards` subtrees of generated files, each third file also linked into the next
  // subtree under another extension.
  explicit ShardedTree(int shards) : count(shards) {
    static const char* const extensions[] = {"txt", "C", "jpg", "", "tar.gz", "Md", "zip"};
    for (int j = 0; j < 60; ++j) {
      const std::string shard = "s" + std::to_string(j % shards);
      const std::string name = "f" + std::to_string(j) + "." + extensions[j % 7];
      file(shard, name, std::string(static_cast<std::size_t>(j * 37 % 500), 'x'));
      if (j % 3 == 0) {
        link(shard + "/" + name, "s" + std::to_string((j + 1) % shards),
             "g" + std::to_string(j) + "." + extensions[(j + 3) % 7]);
      }
    }
  }

  ShardedTree() {
    file("s0", "a.zip", std::string(100, 'a'));
    file("s0", "c.txt", std::string(10, 'c'));
    file("s0", "notes", "notes");
    file("s0",
         "odd.A\xff"
         "b\\c\x01",
         "odd");
    file("s1", "b.TXT", std::string(20, 'b'));
    file("s1", "d.Txt", "d");
    file("s1", "e.c", "");
    file("s1", "nl.x\ny", "newline");
    link("s1/d.Txt", "s1", "d.md");
    link("s0/a.zip", "s2", "a.bin");
    file("s2", "f.zip", std::string(7, 'f'));
    link("s1/b.TXT", "s3", "b.aaa");
    link("s1/b.TXT", "s3", "b2.zzz");
    file("s3", "g.c", "ggg");
  }

  // The shard records, each in its own file, named in the order given.
  std::vector<std::string> writeShards(const std::vector<int>& order) {
    std::vector<std::string> files;
    for (const int k : order) {
      const std::string shard = "s" + std::to_string(k);
      const auto census = report(t.path(), {"-r", "--sizes", "--format=json", "tree/" + shard});
      EXPECT_EQ(census.exitCode, 0) << census.err;
      const std::string name = "shard" + std::to_string(k) + ".json";
      writeFile(t / name, asShard(census.out, "tree", t / "tree", k, count,
                                  linkedFilesOf(t / ("tree/" + shard), names[shard])));
      files.push_back(name);
    }
    return files;
  }
};

TEST(MergeTool, ShardsMergedPrintTheWholeCensusByteForByteInEveryFormat) {
  ShardedTree tree;
  const std::vector<std::string> shards = tree.writeShards({2, 0, 3, 1});
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const auto whole = report(tree.t.path(), {"-r", "--sizes", "--format=" + format, "tree"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    std::vector<std::string> arguments = {"--merge", "--format=" + format};
    arguments.insert(arguments.end(), shards.begin(), shards.end());
    const auto merged = report(tree.t.path(), arguments);
    EXPECT_EQ(merged.exitCode, 0);
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, whole.out);
  }
  // The file two shards met is sized once, under the least key either met it by.
  const auto text = report(tree.t.path(),
                           {"--merge", "shard0.json", "shard1.json", "shard2.json", "shard3.json"});
  EXPECT_NE(text.out.find("bin - 1 шт. - 7.14 %\t1\t"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\t100\t"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nbytes: 156; allocated bytes: "), std::string::npos) << text.out;

  // Records on standard input, several in one stream.
  const auto piped = testing::runProgram(
      "/bin/sh",
      {"-c", "cat shard3.json shard1.json shard0.json shard2.json | \"$0\" --merge -", program},
      tree.t.path(), false, {{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, text.out);
}

TEST(MergeTool, AnyNumberOfShardsMergedPrintTheWholeCensus) {
  for (const int count : {1, 2, 3, 7, 16}) {
    ShardedTree tree(count);
    std::vector<int> order;
    for (int k = count - 1; k >= 0; --k) order.push_back(k);
    const std::vector<std::string> shards = tree.writeShards(order);
    for (const std::string& format : formats) {
      SCOPED_TRACE(std::to_string(count) + " shards, " + format);
      std::vector<std::string> arguments = {"--merge", "--format=" + format};
      arguments.insert(arguments.end(), shards.begin(), shards.end());
      const auto merged = report(tree.t.path(), arguments);
      EXPECT_EQ(merged.err, "");
      EXPECT_EQ(merged.out,
                report(tree.t.path(), {"-r", "--sizes", "--format=" + format, "tree"}).out);
    }
  }
}

TEST(MergeTool, OneWholeCensusMergedPrintsWhatTheCensusPrinted) {
  ShardedTree tree;
  for (const std::vector<std::string>& walk :
       {std::vector<std::string>{"-r", "--sizes"}, std::vector<std::string>{"-r"}}) {
    std::vector<std::string> json = walk;
    json.insert(json.end(), {"--format=json", "tree", "tree/s1"});
    const auto record = report(tree.t.path(), json);
    ASSERT_EQ(record.exitCode, 0);
    writeFile(tree.t / "whole.json", record.out);
    for (const std::string& format : formats) {
      SCOPED_TRACE(format + (walk.size() > 1 ? " with sizes" : ""));
      std::vector<std::string> census = walk;
      census.insert(census.end(), {"--format=" + format, "tree", "tree/s1"});
      const auto merged = report(tree.t.path(), {"--merge", "--format=" + format, "whole.json"});
      EXPECT_EQ(merged.exitCode, 0) << merged.err;
      EXPECT_EQ(merged.out, report(tree.t.path(), census).out);
    }
  }
}

// Two shards of a census of "p" by hand: bytes past 2^64, a file met by both, and keys
// given by their bytes.
const std::string shardOptions =
    "\"options\":{\"sizes\":true,\"follow\":false,\"one_file_system\":false,\"exclude\":[]}";
std::string handShard(int index, int count = 2, const std::string& options = shardOptions) {
  const std::string head =
      "{\"schema_version\":1,\"path\":\"p\",\"folder\":\"/srv/p\","
      "\"shard\":{\"index\":" +
      std::to_string(index) + ",\"count\":" + std::to_string(count) + ",\"depth\":2}," + options +
      ",";
  if (index == 0) {
    return head +
           "\"linked_files\":[{\"device\":2049,\"inode\":77,\"extension\":\"zip\",\"bytes\":10,"
           "\"allocated_bytes\":4096}],\"files\":3,\"extensions\":2,\"folders_not_read\":1,"
           "\"total_bytes\":36893488147419103242,\"total_allocated_bytes\":8192,\"slices\":["
           "{\"extension\":\"iso\",\"count\":2,\"share\":\"66.67\",\"label\":\"x\",\"colour\":1,"
           "\"bytes\":36893488147419103232,\"allocated_bytes\":4096},{\"extension\":\"zip\","
           "\"count\":1,\"share\":\"33.33\",\"label\":\"x\",\"colour\":2,\"bytes\":10,"
           "\"allocated_bytes\":4096}]}\n";
  }
  return head +
         "\"linked_files\":[{\"device\":2049,\"inode\":77,\"extension\":\"bin\",\"bytes\":10,"
         "\"allocated_bytes\":4096}],\"files\":4,\"extensions\":3,\"folders_not_read\":0,"
         "\"total_bytes\":36893488147419103242,\"total_allocated_bytes\":4096,\"slices\":["
         "{\"extension\":\"iso\",\"count\":2,\"share\":\"66.67\",\"label\":\"x\",\"colour\":1,"
         "\"bytes\":36893488147419103232,\"allocated_bytes\":0},{\"extension\":\"\ufffd\","
         "\"extension_bytes\":\"/w==\",\"count\":1,\"share\":\"33.33\",\"label\":\"x\","
         "\"colour\":2,\"bytes\":0,\"allocated_bytes\":0},{\"extension\":\"bin\",\"count\":1,"
         "\"share\":\"25.00\",\"label\":\"x\",\"colour\":3,\"bytes\":10,\"allocated_bytes\":4096}"
         "]}\n";
}

TEST(MergeTool, AddsShardsExactlyAndSizesAFileTwoShardsMetOnce) {
  testing::TempFolder t;
  writeFile(t / "a.json", handShard(0));
  writeFile(t / "b.json", handShard(1));
  const auto merged = report(t.path(), {"--merge", "--format=json", "b.json", "a.json"});
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  // "bin" is the least key the file two shards met was met by: its bytes are there, once.
  EXPECT_EQ(merged.out,
            "{\"schema_version\":1,\"path\":\"p\",\"folder\":\"/srv/p\",\"files\":7,"
            "\"extensions\":4,\"folders_not_read\":1,\"total_bytes\":73786976294838206474,"
            "\"total_allocated_bytes\":8192,\"slices\":["
            "{\"extension\":\"iso\",\"count\":4,\"share\":\"57.14\",\"label\":\"iso - 4 шт. - "
            "57.14 %\",\"colour\":32768,\"bytes\":73786976294838206464,\"allocated_bytes\":4096},"
            "{\"extension\":\"bin\",\"count\":1,\"share\":\"14.29\",\"label\":\"bin - 1 шт. - "
            "14.29 %\",\"colour\":32818,\"bytes\":10,\"allocated_bytes\":4096},"
            "{\"extension\":\"zip\",\"count\":1,\"share\":\"14.29\",\"label\":\"zip - 1 шт. - "
            "14.29 %\",\"colour\":32868,\"bytes\":0,\"allocated_bytes\":0},"
            "{\"extension\":\"\ufffd\",\"extension_bytes\":\"/w==\",\"count\":1,\"share\":"
            "\"14.29\",\"label\":\"\ufffd - 1 шт. - 14.29 %\",\"label_bytes\":"
            "\"/yAtIDEg0YjRgi4gLSAxNC4yOSAl\",\"colour\":32918,\"bytes\":0,\"allocated_bytes\":0}"
            "]}\n");
}

TEST(MergeTool, RefusesRecordsThatAreNotEveryShardOfOneCensus) {
  testing::TempFolder t;
  t.makeFile("folder/a.txt");
  t.makeFile("folder/b.doc");
  writeFile(t / "refresh.json", report(t.path(), {"--format=json", "folder"}).out);
  const auto topped = report(t.path(), {"-r", "--top=1", "--format=json", "folder"}).out;
  writeFile(t / "topped.json", topped);
  writeFile(t / "s0.json", handShard(0));
  writeFile(t / "s1.json", handShard(1));
  writeFile(t / "s1of3.json", handShard(1, 3));
  writeFile(t / "s1other.json", handShard(1, 2,
                                          "\"options\":{\"sizes\":true,\"follow\":true,"
                                          "\"one_file_system\":false,\"exclude\":[]}"));
  writeFile(t / "s5.json", handShard(5));
  writeFile(t / "broken.json", "\n{\"schema_version\":1,\n");
  std::string empty = handShard(0);
  empty.replace(empty.find("\"count\":1,"), 10, "\"count\":0,");
  writeFile(t / "empty.json", empty);
  const struct {
    std::vector<std::string> files;
    std::string err;
  } cases[] = {
      {{"s0.json", "s0.json"}, "shard 0/2 of 'p' comes twice (s0.json:1, s0.json:1)"},
      {{"s1.json"}, "shard 0/2 of 'p' is missing"},
      {{"s0.json", "s1of3.json"},
       "the shards of 'p' are of 2 and of 3 shards (s1of3.json:1, "
       "s0.json:1)"},
      {{"s0.json", "s1other.json"},
       "the shards of 'p' were taken with different options (s1other.json:1, s0.json:1)"},
      {{"s5.json"}, "s5.json:1: shard 5/2 is not a shard"},
      {{"s0.json", "refresh.json"},
       "refresh.json:1: not a census record of this tool: it is a folder's record, not a "
       "census's (made without -r)"},
      {{"topped.json"},
       "topped.json:1: not a census record of this tool: it holds a row for the rest (printed "
       "with --top), not every extension"},
      {{"broken.json"}, "broken.json:2: not JSON: a member without a quoted name at byte 21"},
      {{"s0.json", "missing.json"}, "cannot read missing.json: No such file or directory"},
      {{"empty.json"}, "empty.json:1: not a census record of this tool: a slice counts no files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> arguments = {"--merge"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const auto result = report(t.path(), arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallyrix-report: cannot merge: " + c.err + "\n");
  }
}

TEST(DiffTool, ShowsPerExtensionWhatChangedOrderedByTheChange) {
  testing::TempFolder t;
  writeFile(t / "tree/a.txt", "aa");
  writeFile(t / "tree/b.TXT", "bbb");
  writeFile(t / "tree/c.log", "cccc");
  writeFile(t / "old.json", report(t.path(), {"-r", "--sizes", "--format=json", "tree"}).out);
  writeFile(t / "old-counts.json", report(t.path(), {"-r", "--format=json", "tree"}).out);
  for (int i = 0; i < 1000; ++i) writeFile(t / ("tree/v" + std::to_string(i) + ".mp4"), "v");
  ASSERT_EQ(unlink((t / "tree/c.log").c_str()), 0);
  writeFile(t / "tree/d.txt", "d");
  writeFile(t / "new.json", report(t.path(), {"-r", "--sizes", "--format=json", "tree"}).out);
  writeFile(t / "new-counts.json", report(t.path(), {"-r", "--format=json", "tree"}).out);

  const auto text = report(t.path(), {"--diff", "old.json", "new.json"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "files: 3 -> 1003 (+1000)\n"
            "bytes: 9 -> 1006 (+997)\n"
            "mp4\t0\t1000\t+1000\t0\t1000\t+1000\n"
            "log\t1\t0\t-1\t4\t0\t-4\n"
            "txt\t2\t3\t+1\t5\t6\t+1\n"
            "\n");
  // Without sizes on either side the change of count orders the keys.
  const auto counts = report(t.path(), {"--diff", "--format=tsv", "old-counts.json", "new.json"});
  EXPECT_EQ(counts.exitCode, 0) << counts.err;
  EXPECT_EQ(counts.out,
            "extension\told_count\tnew_count\tcount_change\told_bytes\tnew_bytes\tbytes_change"
            "\told_allocated_bytes\tnew_allocated_bytes\tallocated_bytes_change\n"
            "mp4\t0\t1000\t1000\t\t\t\t\t\t\n"
            "log\t1\t0\t-1\t\t\t\t\t\t\n"
            "txt\t2\t3\t1\t\t\t\t\t\t\n");
  const auto json =
      report(t.path(), {"--diff", "--format=json", "old-counts.json", "new-counts.json"});
  EXPECT_EQ(json.out, "{\"schema_version\":1,\"old\":{\"path\":\"tree\",\"folder\":\"" +
                          t / "tree" +
                          "\",\"files\":3,\"total_bytes\":null,\"total_allocated_bytes\":null},"
                          "\"new\":{\"path\":\"tree\",\"folder\":\"" +
                          t / "tree" +
                          "\",\"files\":1003,\"total_bytes\":null,\"total_allocated_bytes\":null},"
                          "\"changes\":[{\"extension\":\"mp4\",\"old_count\":0,\"new_count\":1000,"
                          "\"count_change\":1000,\"old_bytes\":null,\"new_bytes\":null,"
                          "\"bytes_change\":null,\"old_allocated_bytes\":null,"
                          "\"new_allocated_bytes\":null,\"allocated_bytes_change\":null},"
                          "{\"extension\":\"log\",\"old_count\":1,\"new_count\":0,"
                          "\"count_change\":-1,\"old_bytes\":null,\"new_bytes\":null,"
                          "\"bytes_change\":null,\"old_allocated_bytes\":null,"
                          "\"new_allocated_bytes\":null,\"allocated_bytes_change\":null},"
                          "{\"extension\":\"txt\",\"old_count\":2,\"new_count\":3,"
                          "\"count_change\":1,\"old_bytes\":null,\"new_bytes\":null,"
                          "\"bytes_change\":null,\"old_allocated_bytes\":null,"
                          "\"new_allocated_bytes\":null,\"allocated_bytes_change\":null}]}\n");
  const auto csv = report(t.path(), {"--diff", "--format=csv", "old.json", "new.json"});
  EXPECT_NE(csv.out.find("\r\nmp4,0,1000,1000,0,1000,1000,0,"), std::string::npos) << csv.out;

  writeFile(t / "two.json", report(t.path(), {"-r", "--format=json", "tree", "tree"}).out);
  const auto refused = report(t.path(), {"--diff", "old.json", "two.json"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "tallyrix-report: cannot compare: two.json: holds 2 records where one census is "
            "wanted\n");
}

TEST(CensusView, SortsAndSumsTheRestPastTheTop) {
  testing::TempFolder t;
  writeFile(t / "tree/a.iso", std::string(1000, 'i'));
  writeFile(t / "tree/b.txt", "b");
  writeFile(t / "tree/c.txt", "c");
  writeFile(t / "tree/d.txt", "d");
  writeFile(t / "tree/e.c", "ee");
  writeFile(t / "tree/f.c", "ff");
  writeFile(t / "tree/g.md", "g");
  const std::string head =
      " Выбрана папка: " + t / "tree" + "; всего файлов: 7; различных расширений: 4\n";
  const auto byBytes = report(t.path(), {"-r", "--sizes", "--sort=bytes", "--top=2", "tree"});
  EXPECT_EQ(byBytes.exitCode, 0) << byBytes.err;
  // Blocks differ between file systems: the allocated bytes are left out.
  std::string apparent;
  for (std::size_t at = 0; at < byBytes.out.size();) {
    const std::size_t end = byBytes.out.find('\n', at) + 1;
    const std::string line = byBytes.out.substr(at, end - at);
    if (std::count(line.begin(), line.end(), '\t') == 4) {
      apparent += line.substr(0, line.rfind('\t')) + "\n";
    } else if (line.starts_with("bytes: ")) {
      apparent += line.substr(0, line.find(';')) + "\n";
    } else {
      apparent += line;
    }
    at = end;
  }
  EXPECT_EQ(apparent, head +
                          "iso - 1 шт. - 14.29 %\t1\t32768\t1000\n"
                          "c - 2 шт. - 28.57 %\t2\t32818\t4\n"
                          "the rest (2 extensions) - 4 шт. - 57.14 %\t4\t32868\t4\n"
                          "bytes: 1008\n"
                          "folders not read: 0\n\n");

  const auto byName = report(t.path(), {"-r", "--sort=name", "tree"});
  EXPECT_EQ(byName.out, head +
                            "c - 2 шт. - 28.57 %\t2\t32768\n"
                            "iso - 1 шт. - 14.29 %\t1\t32818\n"
                            "md - 1 шт. - 14.29 %\t1\t32868\n"
                            "txt - 3 шт. - 42.86 %\t3\t32918\n"
                            "folders not read: 0\n\n");
  // A top of as many keys as there are, or more, leaves no rest.
  EXPECT_EQ(report(t.path(), {"-r", "--top=4", "tree"}).out, report(t.path(), {"-r", "tree"}).out);
  const auto top = report(t.path(), {"-r", "--top=1", "--format=json", "tree"});
  EXPECT_NE(top.out.find("{\"extension\":null,\"count\":4,\"share\":\"57.14\",\"label\":\"the "
                         "rest (3 extensions) - 4 шт. - 57.14 %\",\"colour\":32818,"),
            std::string::npos)
      << top.out;

  // The merge of a record sorts and cuts it as the census does.
  writeFile(t / "tree.json", report(t.path(), {"-r", "--sizes", "--format=json", "tree"}).out);
  EXPECT_EQ(report(t.path(), {"--merge", "--sort=bytes", "--top=2", "tree.json"}).out, byBytes.out);

  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"-r", "--sort=bytes", "tree"}, "--sort=bytes needs --sizes"},
      {{"-r", "--sort=size", "tree"}, "unknown order size (count, bytes or name)"},
      {{"-r", "--top=0", "tree"}, "--top takes a whole number above 0, not 0"},
      {{"-r", "--top=-1", "tree"}, "--top takes a whole number above 0, not -1"},
      {{"--top=3", "tree"}, "--sort and --top are for a census: -r, --merge or a listing"},
      {{"-r", "--merge", "tree.json"},
       "-r, --merge, --diff, --files0-from and --from each make a census of their own: give one"},
      {{"--merge"}, "--merge needs the FILEs of the records to add up"},
      {{"--diff", "tree.json"}, "--diff takes two records, OLD and NEW"},
      {{"--files0-from=-", "tree"}, "a listing takes no PATH: tree"},
      {{"--from=s3:x"}, "unknown listing s3:x (s3-inventory:MANIFEST)"},
      {{"--from=s3-inventory:m.json", "--sizes"},
       "--sizes is for -r and --files0-from: an inventory's sizes come from its Size column"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.err);
    const auto result = report(t.path(), c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallyrix-report: " + c.err + "\nTry 'tallyrix-report --help'.\n");
  }
}

}  // namespace
}  // namespace tallyrix
