// SPDX-License-Identifier: MIT
// tallyrix-bench-make-tree FOLDER FILES: makes a folder tree of FILES empty files in about
// FILES/10 folders, 4 to 8 levels deep for most of them, with the refresh benchmark's
// realistic names; the same tree for the same seed. Files are made with mknodat on their
// folder's descriptor, on several threads, so that millions take a minute or two.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/bench/refresh/generator_arguments.h"
#include "tools/bench/refresh/name_generator.h"
#include "tools/bench/refresh/random_source.h"

namespace {

using tallyrix::bench::NameGenerator;
using tallyrix::bench::RandomSource;

constexpr const char* usage =
    "Usage: tallyrix-bench-make-tree [--seed N] FOLDER FILES\n"
    "Makes FOLDER (its parent must exist; FOLDER must not) holding FILES empty files in\n"
    "about FILES/10 folders, most of them 4 to 8 levels deep, with realistic seeded names.\n";

constexpr std::uint64_t defaultSeed = 20261222;
constexpr int deepest = 8;

struct Folder {
  std::string path;
  std::uint64_t files = 0;
};

// Folders per level: a few near the top, the rest spread evenly over levels 4 to 8.
std::vector<std::uint64_t> foldersPerLevel(std::uint64_t total) {
  std::vector<std::uint64_t> levels(deepest + 1, 0);
  levels[0] = 1;
  const std::uint64_t top[] = {8, 60, 500};
  std::uint64_t left = total > 1 ? total - 1 : 0;
  for (int level = 1; level <= 3; ++level) {
    levels[level] = std::min(top[level - 1], left);
    left -= levels[level];
  }
  for (int level = 4; level <= deepest; ++level) {
    levels[level] = left / static_cast<std::uint64_t>(deepest + 1 - level);
    left -= levels[level];
  }
  return levels;
}

bool makeWithFreshName(const auto& draw, const auto& make) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (make(draw()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = tallyrix::bench::parseGeneratorArguments(argc, argv, defaultSeed);
  if (!arguments) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::uint64_t seed = arguments->seed;
  const std::uint64_t fileCount = arguments->count;
  const std::string& root = arguments->folder;
  const auto start = std::chrono::steady_clock::now();

  // The folders, level by level, each under a random folder of the level above.
  RandomSource random(seed);
  NameGenerator names(seed);
  std::vector<Folder> folders{{root, 0}};
  if (mkdir(root.c_str(), 0755) != 0) {
    std::fprintf(stderr, "tallyrix-bench-make-tree: cannot make %s: %s\n", root.c_str(),
                 std::strerror(errno));
    return 1;
  }
  const std::vector<std::uint64_t> levels =
      foldersPerLevel(std::max<std::uint64_t>(1, fileCount / 10));
  std::size_t levelStart = 0;
  std::size_t levelEnd = 1;
  for (int level = 1; level <= deepest; ++level) {
    for (std::uint64_t i = 0; i < levels[level]; ++i) {
      const std::size_t parent = levelStart + random.below(levelEnd - levelStart);
      std::string path;
      const bool made = makeWithFreshName([&] { return names.folderName(); },
                                          [&](const std::string& name) {
                                            path = folders[parent].path + "/" + name;
                                            return mkdir(path.c_str(), 0755);
                                          });
      if (!made) {
        std::fprintf(stderr, "tallyrix-bench-make-tree: cannot make %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
      }
      folders.push_back({std::move(path), 0});
    }
    levelStart = levelEnd;
    levelEnd = folders.size();
  }
  // The files: each in a random folder, a fifth of the folders drawing three times as many.
  for (std::uint64_t i = 0; i < fileCount; ++i) {
    std::size_t at = random.below(folders.size());
    if (at % 5 != 0 && random.chance(0.4)) at -= at % 5;
    ++folders[at].files;
  }

  constexpr unsigned threads = 6;
  std::atomic<bool> failed{false};
  std::vector<std::thread> makers;
  for (unsigned t = 0; t < threads; ++t) {
    makers.emplace_back([&, t] {
      // Each thread its own share of the folders and its own names: the same tree each time.
      NameGenerator fileNames(seed + 1 + t);
      for (std::size_t at = t; at < folders.size() && !failed; at += threads) {
        const int fd = open(folders[at].path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::uint64_t i = 0; fd >= 0 && i < folders[at].files; ++i) {
          if (!makeWithFreshName([&] { return fileNames.fileName(); },
                                 [&](const std::string& name) {
                                   return mknodat(fd, name.c_str(), S_IFREG | 0644, 0);
                                 })) {
            std::fprintf(stderr, "tallyrix-bench-make-tree: cannot make a file in %s: %s\n",
                         folders[at].path.c_str(), std::strerror(errno));
            failed = true;
          }
        }
        if (fd < 0) failed = true;
        if (fd >= 0) close(fd);
      }
    });
  }
  for (std::thread& maker : makers) maker.join();
  if (failed) return 1;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%s: %llu files in %zu folders, %.1f s\n", root.c_str(),
              static_cast<unsigned long long>(fileCount), folders.size(), took.count());
  return 0;
}
