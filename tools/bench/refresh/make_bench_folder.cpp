// SPDX-License-Identifier: MIT
// tallyrix-bench-make-folder FOLDER COUNT: fills a new or empty folder with COUNT empty
// files and about one subfolder per hundred files, named as NameGenerator makes them, the
// same names for the same seed. Files are made with mknodat on the folder's descriptor,
// never opened, so that a million of them take seconds.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/bench/refresh/generator_arguments.h"
#include "tools/bench/refresh/name_generator.h"

namespace {

constexpr const char* usage =
    "Usage: tallyrix-bench-make-folder [--seed N] FOLDER COUNT\n"
    "Makes FOLDER (its parent must exist; FOLDER must be missing or empty) and fills it\n"
    "with COUNT empty files and COUNT/100 empty subfolders with realistic, seeded names.\n";

constexpr std::uint64_t defaultSeed = 20240601;
constexpr int attemptsPerName = 1000;

bool isEmptyFolder(int fd) {
  const int copy = dup(fd);
  DIR* folder = copy < 0 ? nullptr : fdopendir(copy);
  if (folder == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(folder);
  return empty;
}

enum class Made { Yes, Taken, Failed };

Made makeFile(int folderFd, const std::string& name) {
  if (mknodat(folderFd, name.c_str(), S_IFREG | 0644, 0) == 0) return Made::Yes;
  if (errno == EEXIST) return Made::Taken;
  if (errno != EPERM) return Made::Failed;
  // Some file systems refuse mknod for regular files; an exclusive create is the same.
  const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    close(fd);
    return Made::Yes;
  }
  return errno == EEXIST ? Made::Taken : Made::Failed;
}

Made makeFolder(int folderFd, const std::string& name) {
  if (mkdirat(folderFd, name.c_str(), 0755) == 0) return Made::Yes;
  return errno == EEXIST ? Made::Taken : Made::Failed;
}

// Draws names until one is free; a clash is rare and costs one failed call.
template <typename Draw, typename Make>
bool makeOne(Draw draw, Make make, std::uint64_t& clashes) {
  for (int attempt = 0; attempt < attemptsPerName; ++attempt) {
    const std::string name = draw();
    switch (make(name)) {
      case Made::Yes:
        return true;
      case Made::Taken:
        ++clashes;
        break;
      case Made::Failed:
        std::fprintf(stderr, "tallyrix-bench-make-folder: cannot make %s: %s\n", name.c_str(),
                     std::strerror(errno));
        return false;
    }
  }
  std::fprintf(stderr, "tallyrix-bench-make-folder: no free name found\n");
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
  const char* folderPath = arguments->folder.c_str();

  if (mkdir(folderPath, 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "tallyrix-bench-make-folder: cannot make %s: %s\n", folderPath,
                 std::strerror(errno));
    return 1;
  }
  const int folderFd = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0 || !isEmptyFolder(folderFd)) {
    std::fprintf(stderr, "tallyrix-bench-make-folder: %s is not an empty folder\n", folderPath);
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  tallyrix::bench::NameGenerator names(seed);
  std::uint64_t clashes = 0;
  std::uint64_t folders = 0;
  for (std::uint64_t i = 0; i < fileCount; ++i) {
    if (!makeOne([&] { return names.fileName(); },
                 [&](const std::string& name) { return makeFile(folderFd, name); }, clashes)) {
      return 1;
    }
    if (i % 100 == 99) {
      if (!makeOne([&] { return names.folderName(); },
                   [&](const std::string& name) { return makeFolder(folderFd, name); }, clashes)) {
        return 1;
      }
      ++folders;
    }
  }
  close(folderFd);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%s: %llu files, %llu subfolders, %llu names drawn again, %.1f s\n", folderPath,
              static_cast<unsigned long long>(fileCount), static_cast<unsigned long long>(folders),
              static_cast<unsigned long long>(clashes), took.count());
  return 0;
}
