// SPDX-License-Identifier: MIT
#include "tests/support/deep_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tallyrix::testing {

namespace {

// Short enough for any file system, long enough that a few dozen make a deep path.
const std::string chainName(200, 'd');

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

DeepFolder::DeepFolder(std::string base, std::size_t length)
    : base_(std::move(base)), deepest_(base_) {
  int fd = open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("open " + base_);
  // Each round adds 201 bytes, a slash and the name. From a base of 20 bytes, a length of 4096
  // takes 21 rounds and gives 4241. Only the single name goes to the system, relative to the
  // folder above, so the limit on path length never applies.
  while (deepest_.size() < length) {
    if (mkdirat(fd, chainName.c_str(), 0755) != 0) fail("mkdirat");
    const int next = openat(fd, chainName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (next < 0) fail("openat");
    fd = next;
    deepest_ += "/" + chainName;
  }
  deepestFd_ = fd;
}

DeepFolder::~DeepFolder() {
  close(deepestFd_);
  const int baseFd = open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return;
  // Removes the chain from its top folder down; the base itself stays.
  removeTree(baseFd, chainName.c_str());
  close(baseFd);
}

void DeepFolder::makeFile(std::string_view name) const {
  // O_EXCL makes a name that is already there an error instead of opening the existing file.
  const int fd =
      openat(deepestFd_, std::string(name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) fail("create " + std::string(name));
  close(fd);
}

void DeepFolder::makeFolder(std::string_view name) const {
  if (mkdirat(deepestFd_, std::string(name).c_str(), 0755) != 0) fail("mkdirat");
}

void DeepFolder::makeLink(std::string_view name, std::string_view target) const {
  if (symlinkat(std::string(target).c_str(), deepestFd_, std::string(name).c_str()) != 0) {
    fail("symlinkat");
  }
}

void removeTree(int folderFd, const char* name) {
  // A plain unlink removes files and links. For a folder Linux answers EISDIR and POSIX names
  // EPERM, and only these two lead on to the recursion.
  if (unlinkat(folderFd, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  // O_NOFOLLOW keeps the removal from going through a link into a folder elsewhere.
  const int fd = openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // A folder of mode 0500 can be opened and listed, but its entries cannot be removed until it is
  // writable.
  fchmod(fd, 0755);
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so it gets a copy; fd is still needed for the
  // entries below.
  if (DIR* folder = fdopendir(dup(fd)); folder != nullptr) {
    while (const dirent* entry = readdir(folder)) {
      const std::string entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    closedir(folder);
  }
  // Runs after the listing has ended, so that no entry is removed while readdir is still walking
  // the folder.
  for (const std::string& entryName : names) removeTree(fd, entryName.c_str());
  close(fd);
  unlinkat(folderFd, name, AT_REMOVEDIR);
}

}  // namespace tallyrix::testing
