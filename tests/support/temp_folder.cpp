// SPDX-License-Identifier: MIT
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tallyrix::testing {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void makeParents(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return;
  const std::string parent = path.substr(0, slash);
  struct stat info;
  if (lstat(parent.c_str(), &info) == 0) return;
  makeParents(parent);
  if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + parent);
}

void makeEveryFolderWritable(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      makeEveryFolderWritable(entry.path());
    }
  }
}

}  // namespace

std::string temporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

TempFolder::TempFolder() : TempFolder(temporaryDirectory()) {}

TempFolder::TempFolder(const std::string& base) {
  std::string pattern = base + "/tallyrix-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) fail("mkdtemp");
  if (chmod(buffer.data(), 0755) != 0) fail("chmod");
  path_ = std::filesystem::canonical(buffer.data()).string();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  makeEveryFolderWritable(path_);
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::makeFolder(std::string_view relative, unsigned mode) const {
  const std::string path = *this / relative;
  makeParents(path);
  if (mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path);
  if (chmod(path.c_str(), mode) != 0) fail("chmod " + path);
}

void TempFolder::makeFile(std::string_view relative) const {
  const std::string path = *this / relative;
  makeParents(path);
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) fail("create " + path);
  close(fd);
}

void TempFolder::makeLink(std::string_view relative, std::string_view target) const {
  const std::string path = *this / relative;
  makeParents(path);
  if (symlink(std::string(target).c_str(), path.c_str()) != 0) fail("symlink " + path);
}

void TempFolder::makeFifo(std::string_view relative) const {
  const std::string path = *this / relative;
  makeParents(path);
  if (mkfifo(path.c_str(), 0644) != 0) fail("mkfifo " + path);
}

void TempFolder::makeSocket(std::string_view relative) const {
  const std::string path = *this / relative;
  makeParents(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::length_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(fd);
  if (bound != 0) fail("bind " + path);
}

CurrentDirectoryGuard::CurrentDirectoryGuard() : fd_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ < 0) fail("open .");
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  if (fchdir(fd_) != 0) std::abort();
  close(fd_);
}

void enterFolder(const std::string& path) {
  if (chdir(path.c_str()) != 0) fail("chdir " + path);
}

void writeFile(const std::string& path, std::string_view content) {
  makeParents(path);
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) fail("create " + path);
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0) {
      close(fd);
      fail("write " + path);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  close(fd);
}

}  // namespace tallyrix::testing
