// SPDX-License-Identifier: MIT
// The census of a tree as tallyrix-report takes it: small trees made here, each with its
// figures written out by hand, and the same figures on one walker and on many.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/system_calls.h"
#include "tests/support/repeating_first_read.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "tests/tools/report/wide_tree.h"
#include "tools/report/census_report.h"
#include "tools/report/report_formats.h"

namespace tallyrix {
namespace {

using testing::TempFolder;

struct Options {
  bool follow = false;
  bool oneFileSystem = false;
  bool sizes = false;
  std::vector<std::string> exclude = {};
  std::optional<platform::CensusShard> shard = std::nullopt;
};

struct Census {
  report::FolderFigures figures;
  std::vector<std::string> problems;  // "path: reason", in the order met
};

Census censusOf(const std::string& path, Options options, unsigned walkers = 4) {
  report::CensusRequest request;
  request.walk.followLinks = options.follow;
  request.walk.oneFileSystem = options.oneFileSystem;
  request.walk.withStatus = options.sizes;
  request.walk.exclude = options.exclude;
  request.walk.shard = options.shard;
  request.walkers = walkers;
  Census census;
  census.figures =
      report::takeCensus(path, request, platform::Collation::forLocale("root"),
                         [&](const std::string& where, int error) {
                           census.problems.push_back(where + ": " + std::strerror(error));
                         });
  return census;
}

// "key count" per slice, with " bytes allocated" where sizes were asked, in the census's
// order; then the files in total and the folders not read.
std::string summaryOf(const report::FolderFigures& figures) {
  std::ostringstream out;
  for (const report::SliceFigures& slice : figures.slices) {
    out << "[" << slice.extension << "] " << slice.count;
    if (slice.bytes)
      out << " " << slice.bytes->apparent.text() << " " << slice.bytes->allocated.text();
    out << "\n";
  }
  out << "files " << figures.files << ", not read " << figures.tree->foldersNotRead;
  if (figures.tree->bytes) {
    out << ", bytes " << figures.tree->bytes->apparent.text() << " "
        << figures.tree->bytes->allocated.text();
  }
  return out.str();
}

void writeFile(const std::string& path, std::size_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  const std::string content(bytes, 'x');
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(bytes));
  close(fd);
}

std::uint64_t allocatedBytes(const std::string& path) {
  struct stat status;
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

// `expected` with each {NAME} replaced by the allocated bytes of t/NAME.
std::string withAllocatedBytes(std::string expected, const TempFolder& t) {
  for (std::size_t at; (at = expected.find('{')) != std::string::npos;) {
    const std::size_t end = expected.find('}', at);
    expected.replace(at, end + 1 - at,
                     std::to_string(allocatedBytes(t / expected.substr(at + 1, end - at - 1))));
  }
  return expected;
}

struct TreeCase {
  const char* name;
  std::function<void(const TempFolder&)> make;  // the tree is t/"tree"
  Options options;
  std::string expected;  // summaryOf, with {five} for the allocated bytes of tree/five.txt
};

TEST(Census, GivesTheFiguresOfEachTree) {
  const auto makeLinks = [](const TempFolder& t) {
    t.makeFile("tree/real/a.txt");
    t.makeFile("outside/o.pdf");
    t.makeLink("tree/file-link.TXT", "real/a.txt");
    t.makeLink("tree/folder-link", "real");
    t.makeLink("tree/outside-link", "../outside");
    t.makeLink("tree/dangling.lnk", "missing");
  };
  const auto makeLoops = [](const TempFolder& t) {
    t.makeFile("tree/sub/x.c");
    t.makeLink("tree/sub/up", "..");
    t.makeLink("tree/sub/self.lnk", "self.lnk");
  };
  const std::vector<TreeCase> cases = {
      {"nested folders",
       [](const TempFolder& t) {
         for (const char* name : {"tree/root.MD", "tree/a/top.md", "tree/a/b/mid.txt",
                                  "tree/a/b/c/deep.TXT", "tree/a/b/c/d/e/f/g/h/bottom.Txt"}) {
           t.makeFile(name);
         }
         t.makeFolder("tree/a/empty");
       },
       {},
       "[txt] 3\n[md] 2\nfiles 5, not read 0"},
      {"hidden entries and names without an extension",
       [](const TempFolder& t) {
         for (const char* name : {"tree/.hidden/.x.cfg", "tree/.profile", "tree/Makefile",
                                  "tree/.git/objects/README", "tree/memo."}) {
           t.makeFile(name);
         }
       },
       {},
       "[] 3\n[cfg] 1\n[profile] 1\nfiles 5, not read 0"},
      {"links counted as entries", makeLinks, {}, "[] 2\n[txt] 2\n[lnk] 1\nfiles 5, not read 0"},
      // The folder the link names is in the tree already: it is read once.
      {"links followed",
       makeLinks,
       {.follow = true},
       "[txt] 2\n[lnk] 1\n[pdf] 1\nfiles 4, not read 0"},
      {"a loop of links, not followed", makeLoops, {}, "[] 1\n[c] 1\n[lnk] 1\nfiles 3, not read 0"},
      // The link to the folder above is not entered again; the link to itself leads
      // nowhere and counts as the link it is.
      {"a loop of links, followed",
       makeLoops,
       {.follow = true},
       "[c] 1\n[lnk] 1\nfiles 2, not read 0"},
      {"names that are not UTF-8",
       [](const TempFolder& t) {
         for (const char* name : {"tree/f.\xff\xfeQ", "tree/g.\xff\xfeq", "tree/\xc0\xc1",
                                  "tree/\xe9t\xe9.TXT", "tree/sub\xff/h.txt"}) {
           t.makeFile(name);
         }
       },
       {},
       "[txt] 2\n[\xff\xfeq] 2\n[] 1\nfiles 5, not read 0"},
      {"fifos and sockets",
       [](const TempFolder& t) {
         t.makeFifo("tree/pipe.fifo");
         t.makeSocket("tree/sock");
         t.makeFolder("tree/only-folders/inside");
       },
       {},
       "[] 1\n[fifo] 1\nfiles 2, not read 0"},
      {"an empty tree",
       [](const TempFolder& t) { t.makeFolder("tree/a/b"); },
       {},
       "files 0, not read 0"},
      {"sizes: apparent and allocated, a sparse file, links",
       [](const TempFolder& t) {
         t.makeFolder("tree/sub");
         writeFile(t / "tree/five.txt", 5);
         writeFile(t / "tree/sub/none.TXT", 0);
         const int sparse = open((t / "tree/sparse.img").c_str(), O_WRONLY | O_CREAT, 0644);
         ASSERT_EQ(ftruncate(sparse, 1 << 20), 0);
         close(sparse);
         t.makeLink("tree/link.txt", "five.txt");  // a link's own size: its target's length
       },
       {.sizes = true},
       // A link's own bytes: the length of what it names. Blocks written depend on the file
       // system: those of five.txt are its st_blocks; a sparse file and a short link have none.
       "[txt] 3 13 {five}\n[img] 1 1048576 0\nfiles 4, not read 0, bytes 1048589 {five}"},
  };
  for (const TreeCase& c : cases) {
    TempFolder t;
    c.make(t);
    const Census census = censusOf(t / "tree", c.options);
    std::string expected = c.expected;
    for (std::size_t at; (at = expected.find("{five}")) != std::string::npos;) {
      expected.replace(at, 6, std::to_string(allocatedBytes(t / "tree/five.txt")));
    }
    EXPECT_EQ(summaryOf(census.figures), expected) << c.name;
    EXPECT_EQ(census.figures.folder, t / "tree") << c.name;
    EXPECT_EQ(census.problems, std::vector<std::string>{}) << c.name;
  }
}

TEST(Census, CountsEachNameOfAFileButItsBytesOnce) {
  TempFolder t;
  t.makeFolder("tree/sub");
  writeFile(t / "tree/a.bin", 5000);
  ASSERT_EQ(link((t / "tree/a.bin").c_str(), (t / "tree/sub/b.BIN").c_str()), 0);
  ASSERT_EQ(link((t / "tree/a.bin").c_str(), (t / "tree/c.dat").c_str()), 0);
  writeFile(t / "tree/d.dat", 10);
  const std::string a = std::to_string(allocatedBytes(t / "tree/a.bin"));
  const std::string d = std::to_string(allocatedBytes(t / "tree/d.dat"));
  const std::string total =
      std::to_string(allocatedBytes(t / "tree/a.bin") + allocatedBytes(t / "tree/d.dat"));
  // The three names of one file count under bin, bin and dat; its bytes count once, under
  // bin, the least of its keys, whichever name a walker met first.
  for (const unsigned walkers : {1u, 8u}) {
    EXPECT_EQ(
        summaryOf(censusOf(t / "tree", {.sizes = true}, walkers).figures),
        "[bin] 2 5000 " + a + "\n[dat] 2 10 " + d + "\nfiles 4, not read 0, bytes 5010 " + total);
  }
}

// Each file's bytes once, whatever names and links lead to it, with and without
// --follow; {NAME} stands for the allocated bytes of t/NAME.
TEST(Census, SizesEachFileOnceWhateverNamesLeadToIt) {
  const auto fileAndLink = [](const TempFolder& t) {
    t.makeFolder("tree");
    writeFile(t / "tree/a.bin", 5000);
    t.makeLink("tree/l.bin", "a.bin");
  };
  const auto linksToOutside = [](const TempFolder& t) {
    t.makeFolder("tree");
    t.makeFolder("outside");
    writeFile(t / "outside/o.dat", 3000);
    t.makeLink("tree/x.dat", "../outside/o.dat");
    t.makeLink("tree/y.cfg", t / "outside/o.dat");
  };
  const std::vector<TreeCase> cases = {
      {"a file and a link to it: the link's own bytes",
       fileAndLink,
       {.sizes = true},
       "[bin] 2 5005 {tree/a.bin}\nfiles 2, not read 0, bytes 5005 {tree/a.bin}"},
      {"a file and a link to it, followed: the file once",
       fileAndLink,
       {.follow = true, .sizes = true},
       "[bin] 2 5000 {tree/a.bin}\nfiles 2, not read 0, bytes 5000 {tree/a.bin}"},
      {"a file, a chain of links and a link from below, followed",
       [](const TempFolder& t) {
         t.makeFolder("tree/sub");
         writeFile(t / "tree/a.bin", 5000);
         t.makeLink("tree/first.lnk", "second.lnk");
         t.makeLink("tree/second.lnk", "a.bin");
         t.makeLink("tree/sub/up.bin", "../first.lnk");
       },
       {.follow = true, .sizes = true},
       "[bin] 2 5000 {tree/a.bin}\n[lnk] 2 0 0\nfiles 4, not read 0, bytes 5000 {tree/a.bin}"},
      {"two links to a file outside the tree, followed: once, under the least key",
       linksToOutside,
       {.follow = true, .sizes = true},
       "[cfg] 1 3000 {outside/o.dat}\n[dat] 1 0 0\n"
       "files 2, not read 0, bytes 3000 {outside/o.dat}"},
      {"a file with exactly two names: once, under the lesser key",
       [](const TempFolder& t) {
         t.makeFolder("tree/sub");
         writeFile(t / "tree/sub/a.txt", 1000);
         ASSERT_EQ(link((t / "tree/sub/a.txt").c_str(), (t / "tree/b.doc").c_str()), 0);
       },
       {.sizes = true},
       "[doc] 1 1000 {tree/b.doc}\n[txt] 1 0 0\nfiles 2, not read 0, bytes 1000 {tree/b.doc}"},
      {"a file with two names, one in the tree, and a link to it, followed",
       [](const TempFolder& t) {
         t.makeFolder("outside");
         writeFile(t / "outside/a.txt", 1000);
         t.makeFolder("tree");
         ASSERT_EQ(link((t / "outside/a.txt").c_str(), (t / "tree/b.txt").c_str()), 0);
         t.makeLink("tree/l.bin", "../outside/a.txt");
       },
       {.follow = true, .sizes = true},
       "[bin] 1 0 0\n[txt] 1 1000 {tree/b.txt}\nfiles 2, not read 0, bytes 1000 {tree/b.txt}"},
  };
  for (const TreeCase& c : cases) {
    TempFolder t;
    c.make(t);
    const std::string expected = withAllocatedBytes(c.expected, t);
    for (const unsigned walkers : {1u, 8u}) {
      const Census census = censusOf(t / "tree", c.options, walkers);
      EXPECT_EQ(summaryOf(census.figures), expected) << c.name << ", " << walkers << " walkers";
      EXPECT_EQ(census.problems, std::vector<std::string>{}) << c.name;
    }
  }
}

// --exclude: a name that matches leaves out the entry, or the folder and all below it;
// the root is never left out, and a file whose own name is left out is sized through a
// followed link to it.
TEST(Census, LeavesOutWhatAPatternNames) {
  const auto makeTree = [](const TempFolder& t) {
    for (const char* name : {"tree/a.c", "tree/a.o", "tree/sub/b.o", "tree/sub/b.c",
                             "tree/node_modules/x/y.js", "tree/deep/node_modules/z.js",
                             "tree/.git/HEAD", "tree/.hidden.c", "tree/node_modules.txt"}) {
      t.makeFile(name);
    }
  };
  const std::vector<TreeCase> cases = {
      {"no pattern", makeTree, {}, "[c] 3\n[js] 2\n[o] 2\n[] 1\n[txt] 1\nfiles 9, not read 0"},
      {"files by a glob",
       makeTree,
       {.exclude = {"*.o"}},
       "[c] 3\n[js] 2\n[] 1\n[txt] 1\nfiles 7, not read 0"},
      {"a folder at any depth, with all below it",
       makeTree,
       {.exclude = {"node_modules"}},
       "[c] 3\n[o] 2\n[] 1\n[txt] 1\nfiles 7, not read 0"},
      {"hidden names, and several patterns",
       makeTree,
       {.exclude = {".*", "*.o", "sub"}},
       "[js] 2\n[c] 1\n[txt] 1\nfiles 4, not read 0"},
      {"a pattern that names the root",
       makeTree,
       {.exclude = {"tree"}},
       "[c] 3\n[js] 2\n[o] 2\n[] 1\n[txt] 1\nfiles 9, not read 0"},
      {"a file left out, a followed link to it kept",
       [](const TempFolder& t) {
         t.makeFolder("tree");
         writeFile(t / "tree/a.bin", 5000);
         t.makeLink("tree/l.dat", "a.bin");
       },
       {.follow = true, .sizes = true, .exclude = {"*.bin"}},
       "[dat] 1 5000 {tree/a.bin}\nfiles 1, not read 0, bytes 5000 {tree/a.bin}"},
  };
  for (const TreeCase& c : cases) {
    TempFolder t;
    c.make(t);
    const std::string expected = withAllocatedBytes(c.expected, t);
    EXPECT_EQ(summaryOf(censusOf(t / "tree", c.options).figures), expected) << c.name;
  }
}

// What the parts of a census add up to: counts, the sum of each key's bytes with each
// file that several parts list in linked_files sized once (under the least key they
// give it), and the folders not read.
struct Sums {
  std::map<std::string, std::int64_t> counts;
  std::map<std::string, std::uint64_t> bytes;
  std::int64_t files = 0;
  std::int64_t foldersNotRead = 0;
  bool operator==(const Sums&) const = default;
};

Sums sumsOf(const std::vector<report::FolderFigures>& parts) {
  Sums sums;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<report::LinkedFileFigures>> met;
  for (const report::FolderFigures& part : parts) {
    sums.files += part.files;
    sums.foldersNotRead += part.tree->foldersNotRead;
    for (const report::SliceFigures& slice : part.slices) {
      sums.counts[slice.extension] += slice.count;
      sums.bytes[slice.extension] += slice.bytes ? slice.bytes->apparent.low() : 0;
    }
    if (part.tree->linkedFiles) {
      for (const report::LinkedFileFigures& file : *part.tree->linkedFiles) {
        met[{file.device, file.inode}].push_back(file);
      }
    }
  }
  for (const auto& [identity, seen] : met) {
    std::string least = seen.front().extension;
    for (const auto& file : seen) {
      sums.bytes[file.extension] -= file.bytes.apparent.low();
      least = std::min(least, file.extension);
    }
    sums.bytes[least] += seen.front().bytes.apparent.low();
  }
  std::erase_if(sums.bytes, [&](const auto& row) { return !sums.counts.contains(row.first); });
  return sums;
}

std::string shownSums(const Sums& sums) {
  std::ostringstream out;
  for (const auto& [key, count] : sums.counts)
    out << "[" << key << "] " << count << " " << sums.bytes.at(key) << "\n";
  out << "files " << sums.files << ", not read " << sums.foldersNotRead;
  return out.str();
}

// For N from 1 to 16, the N parts of a census add up to the census of the whole tree,
// all of them split at one depth: on a tree wide enough to split deep down, and on one too
// small to split anywhere, whose part 0 counts it all.
TEST(Census, ShardsAddUpToTheWholeCensus) {
  TempFolder t;
  testing::makeWideTree(t, "wide");
  t.makeFolder("small/x/y");
  t.makeFile("small/x/y/z.txt");
  t.makeFile("small/a.md");
  for (const char* tree : {"wide", "small"}) {
    const Census whole = censusOf(t / tree, {.sizes = true});
    ASSERT_EQ(whole.problems, std::vector<std::string>{});
    const Sums expected = sumsOf({whole.figures});
    for (unsigned count = 1; count <= 16; ++count) {
      std::vector<report::FolderFigures> parts;
      std::set<unsigned> depths;
      for (unsigned index = 0; index < count; ++index) {
        const Census part =
            censusOf(t / tree, {.sizes = true, .shard = platform::CensusShard{index, count}});
        EXPECT_EQ(part.problems, std::vector<std::string>{})
            << tree << " " << index << "/" << count;
        ASSERT_TRUE(part.figures.tree->shard);
        EXPECT_EQ(part.figures.tree->shard->index, index);
        EXPECT_EQ(part.figures.tree->shard->count, count);
        depths.insert(part.figures.tree->shard->depth);
        parts.push_back(part.figures);
      }
      EXPECT_EQ(shownSums(sumsOf(parts)), shownSums(expected)) << tree << ", " << count << " parts";
      // The wide tree's depth 3 holds 1,440 folders: enough for 16 parts; the small
      // tree has none at depth 3.
      EXPECT_EQ(depths, std::set<unsigned>{3}) << tree << ", " << count << " parts";
    }
  }
}

// The folders of the top of a tree that cannot be read are part 0's to count and name;
// those below the split depth, their own part's.
TEST(Census, AShardNamesOnlyTheFoldersNotReadThatAreItsOwn) {
  TempFolder t;
  for (int b = 0; b < 130; ++b) t.makeFile("tree/top/b" + std::to_string(b) + "/f.txt");
  // A folder below the split depth whose subtree is part 1's.
  std::string below;
  for (int b = 0; below.empty(); ++b) {
    if (platform::shardOf("top/b" + std::to_string(b), 2) == 1) below = "top/b" + std::to_string(b);
  }
  t.makeFolder("tree/closed");
  t.makeFolder("tree/" + below + "/closed");
  chmod((t / "tree/closed").c_str(), 0);
  chmod((t / "tree/" + below + "/closed").c_str(), 0);
  const auto result = testing::runUnprivileged([&]() -> std::string {
    std::string seen;
    for (unsigned index = 0; index < 2; ++index) {
      const Census part = censusOf(t / "tree", {.shard = platform::CensusShard{index, 2}});
      seen += std::to_string(index) + ": depth " + std::to_string(part.figures.tree->shard->depth) +
              ", not read " + std::to_string(part.figures.tree->foldersNotRead);
      for (const std::string& problem : part.problems) seen += "; " + problem;
      seen += "\n";
    }
    return seen;
  });
  if (!result) GTEST_SKIP() << "no unprivileged user to run as";
  // Depth 1 holds two folders, depth 2 the 130 below "top", more than 64 for each part.
  EXPECT_EQ(*result, "0: depth 2, not read 1; " + t / "tree/closed: Permission denied\n" +
                         "1: depth 2, not read 1; " + t / "tree/" + below +
                         "/closed: Permission denied\n");
}

// Sparse files that claim far more than 2^64 bytes between them, on tmpfs, which takes a
// file of 2^63 - 1 bytes: the sums are exact in every format.
TEST(Census, SumsSizesBeyondTwoToTheSixtyFourExactly) {
  struct statfs shm {};
  if (statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC) {
    GTEST_SKIP() << "/dev/shm is not tmpfs, and no other file system here takes such files";
  }
  if (sizeof(off_t) < sizeof(std::int64_t)) {
    GTEST_SKIP() << "a 32-bit off_t holds no file of 2^63 - 1 bytes";
  }
  TempFolder t("/dev/shm");
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  const std::pair<const char*, std::int64_t> files[] = {{"tree/a.img", largest},
                                                        {"tree/b.img", largest},
                                                        {"tree/sub/c.img", largest},
                                                        {"tree/d.img", std::int64_t{1} << 40},
                                                        {"tree/e.txt", 2}};
  for (const auto& [name, size] : files) {
    t.makeFile(name);
    ASSERT_EQ(truncate((t / name).c_str(), static_cast<off_t>(size)), 0)
        << name << ": " << std::strerror(errno);
  }
  const Census census = censusOf(t / "tree", {.sizes = true});
  EXPECT_EQ(summaryOf(census.figures),
            "[img] 4 27670117210075955197 0\n[txt] 1 2 0\n"
            "files 5, not read 0, bytes 27670117210075955199 0");
  const std::string json = report::reportRecord(report::ReportFormat::json, census.figures);
  EXPECT_NE(json.find(",\"total_bytes\":27670117210075955199,\"total_allocated_bytes\":0,"),
            std::string::npos)
      << json;
  const std::string text = report::reportRecord(report::ReportFormat::text, census.figures);
  EXPECT_NE(text.find("bytes: 27670117210075955199; allocated bytes: 0\n"), std::string::npos)
      << text;
  for (const report::ReportFormat format : {report::ReportFormat::tsv, report::ReportFormat::csv}) {
    const std::string rows = report::reportRecord(format, census.figures);
    EXPECT_NE(rows.find("27670117210075955197"), std::string::npos) << rows;
    EXPECT_NE(rows.find("27670117210075955199"), std::string::npos) << rows;
  }
}

// A file system that lists names twice (here the whole first batch of every folder,
// subfolders among them): each name counts once, and a subfolder is read once.
TEST(Census, CountsANameItsFolderListsTwiceOnce) {
  TempFolder t;
  for (const char* name : {"tree/a.txt", "tree/b.doc", "tree/sub/c.txt", "tree/sub/deeper/d"}) {
    t.makeFile(name);
  }
  testing::RepeatingFirstRead calls;
  const platform::SystemCallsReplacement replacement(calls);
  // One walker: the seam repeats the batch read last, whichever folder it came from.
  const Census census = censusOf(t / "tree", {}, 1);
  EXPECT_EQ(summaryOf(census.figures), "[txt] 2\n[] 1\n[doc] 1\nfiles 4, not read 0");
  EXPECT_EQ(census.problems, std::vector<std::string>{});
}

TEST(Census, GoesOnPastAFolderItCannotRead) {
  TempFolder t;
  t.makeFile("tree/open/a.txt");
  t.makeFile("tree/closed/secret.doc");
  t.makeFile("tree/closed/deeper/more.doc");
  t.makeFolder("tree/listable-only/sub");
  t.makeFile("tree/listable-only/sub/hidden.doc");
  chmod((t / "tree/closed").c_str(), 0);
  chmod((t / "tree/listable-only").c_str(), 0444);  // listed, but no subfolder opens
  const auto result = testing::runUnprivileged([&]() -> std::string {
    const Census census = censusOf(t / "tree", {});
    std::string wrong;
    if (summaryOf(census.figures) != "[txt] 1\nfiles 1, not read 2") {
      wrong += "figures: " + summaryOf(census.figures) + "\n";
    }
    std::vector<std::string> problems = census.problems;
    std::sort(problems.begin(), problems.end());
    const std::vector<std::string> expected = {t / "tree/closed: Permission denied",
                                               t / "tree/listable-only/sub: Permission denied"};
    if (problems != expected) {
      for (const std::string& problem : problems) wrong += "problem: " + problem + "\n";
    }
    return wrong;
  });
  if (!result) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*result, "");
}

TEST(Census, AMissingRootIsAFolderNotRead) {
  TempFolder t;
  t.makeFile("file.txt");
  for (const auto& [root, reason] : {std::pair{t / "missing", "No such file or directory"},
                                     std::pair{t / "file.txt", "Not a directory"}}) {
    const Census census = censusOf(root, {});
    EXPECT_EQ(summaryOf(census.figures), "files 0, not read 1");
    EXPECT_EQ(census.problems, std::vector<std::string>{root + ": " + reason});
  }
}

// Runs `body` in a child process of its own, where it may change what the test process
// must keep (its mount namespace); the child's result as runUnprivileged gives it.
std::string inChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& error) {
      result = std::string("exception: ") + error.what();
    }
    const ssize_t written = write(channel[1], result.data(), result.size());
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
    result.append(buffer, static_cast<std::size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

TEST(Census, EntersAnotherFileSystemUnlessToldNotToAndNeverLoops) {
  TempFolder t;
  t.makeFile("tree/a.txt");
  t.makeFolder("tree/mounted");
  const std::string result = inChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace of our own";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("census-test", (t / "tree/mounted").c_str(), "tmpfs", 0, "size=1m") != 0) {
      return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
    }
    mkdir((t / "tree/mounted/deeper").c_str(), 0755);
    for (const char* name : {"b.txt", "c.doc", "deeper/d.doc"}) {
      const std::string path = t / "tree/mounted/" + name;
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return "cannot make " + path;
      close(fd);
    }
    std::string wrong;
    const std::string entered = summaryOf(censusOf(t / "tree", {}).figures);
    if (entered != "[doc] 2\n[txt] 2\nfiles 4, not read 0") wrong += "entered: " + entered + "\n";
    const std::string kept = summaryOf(censusOf(t / "tree", {.oneFileSystem = true}).figures);
    if (kept != "[txt] 1\nfiles 1, not read 0") wrong += "-x: " + kept + "\n";
    // The tree mounted again inside itself is the same folder as its root: not read twice.
    mkdir((t / "tree/again").c_str(), 0755);
    if (mount((t / "tree").c_str(), (t / "tree/again").c_str(), nullptr, MS_BIND | MS_REC,
              nullptr) != 0) {
      return std::string("cannot bind the tree inside itself: ") + std::strerror(errno);
    }
    const std::string looped = summaryOf(censusOf(t / "tree", {}).figures);
    if (looped != entered) wrong += "bound inside itself: " + looped + "\n";
    umount2((t / "tree/again").c_str(), MNT_DETACH);
    umount2((t / "tree/mounted").c_str(), MNT_DETACH);
    return wrong;
  });
  if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6) << " (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(result, "");
}

// A tree with many keys of equal count, links, several names for one file, folders wide
// and deep: one walker and many must print the same bytes.
TEST(Census, OneWalkerAndManyPrintTheSameBytes) {
  TempFolder t;
  for (int folder = 0; folder < 120; ++folder) {
    std::string path = "tree";
    for (int level = 0; level <= folder % 7; ++level) path += "/d" + std::to_string(level);
    path += "/f" + std::to_string(folder);
    std::string first;
    for (int file = 0; file < 25; ++file) {
      const int key = (folder * 25 + file) % 97;
      const std::string name = path + "/n" + std::to_string(file) + "." +
                               (key % 3 == 0 ? "E" : "e") + std::to_string(key);
      t.makeFile(name);
      if (file == 0) first = name;
    }
    if (folder % 10 == 0) t.makeLink(path + "/up", "..");
    if (folder % 15 == 0) {
      writeFile(t / first, 100 + folder);
      ASSERT_EQ(link((t / first).c_str(), (t / path + "/linked.z").c_str()), 0);
    }
  }
  for (const Options& options : {Options{}, Options{.follow = true, .sizes = true}}) {
    const std::string one =
        report::reportRecord(report::ReportFormat::json, censusOf(t / "tree", options, 1).figures);
    for (const unsigned walkers : {2u, 16u, 64u}) {
      EXPECT_EQ(report::reportRecord(report::ReportFormat::json,
                                     censusOf(t / "tree", options, walkers).figures),
                one)
          << walkers << " walkers";
    }
  }
}

}  // namespace
}  // namespace tallyrix
