// SPDX-License-Identifier: MIT
// The census split over the processes of a real launcher, as the README shows it:
// OpenMPI's mpirun with 4 ranks, each rank taking its part from its environment and
// writing its own record; merged, the parts print the census of the whole tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix {
namespace {

const std::string program = TALLYRIX_REPORT_PROGRAM;

std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(CensusLaunchers, FourRanksOfMpirunMergedPrintTheWholeCensus) {
  const std::string mpirun = onPath("mpirun");
  if (mpirun.empty()) GTEST_SKIP() << "no mpirun (Debian's openmpi-bin) on PATH";
  testing::TempFolder t;
  t.makeFile("tree/top.txt");
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 100; ++b) {
      const std::string folder = "tree/a" + std::to_string(a) + "/b" + std::to_string(b);
      t.makeFile(folder + "/f.e" + std::to_string((a * 100 + b) % 13));
      if (b % 10 == 0) t.makeFile(folder + "/deeper/g.txt");
    }
  }
  // Files of some bytes with a second name in another subtree, most likely another part's.
  for (int b = 0; b < 100; b += 7) {
    const std::string name = t / ("tree/a0/b" + std::to_string(b) + "/sized.dat");
    std::ofstream(name) << std::string(static_cast<std::size_t>(100 + b), 'x');
    ASSERT_EQ(link(name.c_str(), (t / ("tree/a2/b" + std::to_string(b) + "/other.bin")).c_str()),
              0);
  }
  const std::vector<testing::EnvironmentChange> environment = {
      {"LC_ALL", "C.UTF-8"},
      // Run as root (as CI does), OpenMPI asks for both.
      {"OMPI_ALLOW_RUN_AS_ROOT", "1"},
      {"OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1"}};
  const auto launched = testing::runProgram(
      mpirun,
      {"-np", "4", "--oversubscribe", "sh", "-c",
       "exec \"$0\" -r --sizes --shard=env --format=json tree > part-$OMPI_COMM_WORLD_RANK.json",
       program},
      t.path(), false, environment);
  ASSERT_EQ(launched.exitCode, 0) << launched.out << launched.err;
  std::vector<std::string> merge = {"--merge", ""};
  for (int rank = 0; rank < 4; ++rank) {
    const std::string part = contentOf(t / ("part-" + std::to_string(rank) + ".json"));
    // Each rank is its own part of four, all split at one depth.
    EXPECT_NE(part.find(",\"shard\":{\"index\":" + std::to_string(rank) +
                        ",\"count\":4,"
                        "\"depth\":2}"),
              std::string::npos)
        << part;
    merge.push_back("part-" + std::to_string(rank) + ".json");
  }
  // Merged, the parts print byte for byte the census of the whole tree, in every format.
  for (const char* format : {"text", "tsv", "csv", "json"}) {
    merge[1] = std::string("--format=") + format;
    const auto merged = testing::runProgram(program, merge, t.path(), false, environment);
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    const auto whole =
        testing::runProgram(program, {"-r", "--sizes", std::string("--format=") + format, "tree"},
                            t.path(), false, environment);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(merged.out, whole.out) << format;
  }
}

}  // namespace
}  // namespace tallyrix
