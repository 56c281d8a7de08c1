// SPDX-License-Identifier: MIT
#include "platform/shell/folder_rename.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/files/long_path.h"
#include "platform/files/path_parts.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

std::string systemErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // the GNU strerror_r returns the text
}

// A name as a message quotes it: one too long to read in a box (the kernel's ENAMETOOLONG
// case) keeps its beginning, cut between characters, and shows how long it was.
std::string quoted(std::string_view name) {
  constexpr std::size_t longestShown = 64;
  constexpr std::size_t keptWhenLonger = 40;
  if (name.size() <= longestShown) return "\"" + std::string(name) + "\"";
  std::size_t cut = keptWhenLonger;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(name.substr(0, cut)) + "\u2026\" (" + std::to_string(name.size()) +
         " bytes)";
}

// Where the rename happens: paths the system takes whole are used as they are; in a
// folder deeper than that, the parent is opened piece by piece and the names are taken
// relative to it.
class RenameSite {
 public:
  RenameSite(const std::string& folderPath, const PathParts& parts, const std::string& newPath,
             std::string_view newName) {
    if (folderPath.size() < PATH_MAX && newPath.size() < PATH_MAX) {
      from_ = folderPath;
      to_ = newPath;
      return;
    }
    folderFd_ = openLongPath(parts.folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    from_ = parts.lastPart;
    to_ = newName;
  }
  ~RenameSite() {
    if (folderFd_ >= 0) systemCalls().closeDescriptor(folderFd_);
  }
  RenameSite(const RenameSite&) = delete;
  RenameSite& operator=(const RenameSite&) = delete;

  // False, with errno set, where the parent could not be opened.
  bool opened() const { return folderFd_ != -1; }

  bool newNameTaken() const {
    struct stat status;
    return systemCalls().statAt(folderFd_, to_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  }

  int rename(unsigned int flags) const {
    return systemCalls().renameAt(folderFd_, from_.c_str(), folderFd_, to_.c_str(), flags);
  }

 private:
  int folderFd_ = AT_FDCWD;
  std::string from_;
  std::string to_;
};

}  // namespace

std::string refusalOfNewFolderName(std::string_view newName) {
  if (newName.empty()) return "A folder name cannot be empty";
  if (newName == "." || newName == "..") {
    return "The name " + quoted(newName) + " cannot be given to a folder";
  }
  if (newName.find('/') != std::string_view::npos) {
    return "A folder name cannot contain \"/\": " + quoted(newName);
  }
  if (newName.find('\0') != std::string_view::npos) {
    return "A folder name cannot contain a NUL character";
  }
  return {};
}

std::string renameFolderInPlace(const std::string& folderPath, std::string_view newName) {
  if (const std::string refusal = refusalOfNewFolderName(newName); !refusal.empty()) {
    throw std::runtime_error(refusal);
  }
  const PathParts parts = splitPath(folderPath);
  const std::string newPath = joinPath(parts.folder, newName);
  if (newPath == folderPath) return newPath;
  const auto failure = [&](int error) {
    return std::runtime_error("Cannot rename " + quoted(parts.lastPart) + " to " + quoted(newName) +
                              ": " + systemErrorText(error));
  };
  const RenameSite site(folderPath, parts, newPath, newName);
  if (!site.opened()) throw failure(errno);
  if (site.newNameTaken()) throw failure(EEXIST);
  // Without the flag, renaming onto an empty folder would silently replace it.
  if (site.rename(RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {  // a file system without the flag
      error = site.newNameTaken() ? EEXIST : site.rename(0) == 0 ? 0 : errno;
    }
    if (error != 0) throw failure(error);
  }
  return newPath;
}

}  // namespace tallyrix::platform
