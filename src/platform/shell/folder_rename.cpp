#include "folder_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "path_parts.h"
#include "system_calls.h"

namespace tallyrix::platform {

namespace {

std::string systemErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // the GNU strerror_r returns the text
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool entryExists(const std::string& path) {
  struct stat status;
  return systemCalls().statAt(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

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
  if (entryExists(newPath)) throw failure(EEXIST);
  // Without the flag, renaming onto an empty folder would silently replace it.
  if (systemCalls().renameAt(AT_FDCWD, folderPath.c_str(), AT_FDCWD, newPath.c_str(),
                             RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {  // a file system without the flag
      error =
          entryExists(newPath) ? EEXIST
          : systemCalls().renameAt(AT_FDCWD, folderPath.c_str(), AT_FDCWD, newPath.c_str(), 0) == 0
              ? 0
              : errno;
    }
    if (error != 0) throw failure(error);
  }
  return newPath;
}

}  // namespace tallyrix::platform
