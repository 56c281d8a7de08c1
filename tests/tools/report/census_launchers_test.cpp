// SPDX-License-Identifier: MIT
// The census split over the processes of a real launcher, as the README shows it:
// OpenMPI's mpirun with 4 ranks, each rank taking its part from its environment and
// writing its own record; the parts add up to the census of the whole tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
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

// Per key "count bytes", and the files, of the TSV records given, added up.
std::string sumsOfRows(const std::vector<std::string>& outputs) {
  std::map<std::string, std::pair<long long, long long>> keys;
  long long files = 0;
  for (const std::string& output : outputs) {
    std::istringstream rows(output);
    std::string row;
    std::getline(rows, row);  // the header
    while (std::getline(rows, row)) {
      std::vector<std::string> fields;
      std::istringstream cells(row);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      if (fields.size() < 15) return "a short row: " + row;
      if (fields[9].empty()) continue;  // a part without files
      keys[fields[8]].first += std::stoll(fields[9]);
      keys[fields[8]].second += std::stoll(fields[13]);
      files += std::stoll(fields[9]);
    }
  }
  std::string sums;
  for (const auto& [key, figures] : keys) {
    sums += "[" + key + "] " + std::to_string(figures.first) + " " +
            std::to_string(figures.second) + "\n";
  }
  return sums + "files " + std::to_string(files);
}

TEST(CensusLaunchers, FourRanksOfMpirunAddUpToTheWholeCensus) {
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
  const std::vector<testing::EnvironmentChange> environment = {
      {"LC_ALL", "C.UTF-8"},
      // Run as root (as CI does), OpenMPI asks for both.
      {"OMPI_ALLOW_RUN_AS_ROOT", "1"},
      {"OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1"}};
  const auto launched = testing::runProgram(
      mpirun,
      {"-np", "4", "--oversubscribe", "sh", "-c",
       "exec \"$0\" -r --sizes --shard=env --format=tsv tree > part-$OMPI_COMM_WORLD_RANK.tsv",
       program},
      t.path(), false, environment);
  ASSERT_EQ(launched.exitCode, 0) << launched.out << launched.err;
  std::vector<std::string> parts;
  for (int rank = 0; rank < 4; ++rank) {
    const std::string part = contentOf(t / ("part-" + std::to_string(rank) + ".tsv"));
    // Each rank is its own part of four, all split at one depth.
    EXPECT_NE(part.find("\t" + std::to_string(rank) + "\t4\t2\n"), std::string::npos) << part;
    parts.push_back(part);
  }
  const auto whole = testing::runProgram(program, {"-r", "--sizes", "--format=tsv", "tree"},
                                         t.path(), false, environment);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(sumsOfRows(parts), sumsOfRows({whole.out}));
}

}  // namespace
}  // namespace tallyrix
