// SPDX-License-Identifier: MIT
#include "platform/files/long_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/interrupted_call.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

// The longest path text the system resolves in one call, its terminating zero aside.
constexpr std::size_t longestPiece = PATH_MAX - 1;

// The folder that holds the path's last piece, opened by walking every piece before it,
// and that last piece. The folder is -1, with errno set, on failure, and AT_FDCWD where
// the path is short enough to be taken whole.
struct LastPiece {
  int folderFd;
  const char* piece;
};

LastPiece openFolderOfLastPiece(const std::string& path) {
  if (path.size() <= longestPiece) return {AT_FDCWD, path.c_str()};
  int folderFd = AT_FDCWD;
  std::size_t start = 0;
  if (path.front() == '/') {
    folderFd = retryingInterrupted(
        [] { return systemCalls().openAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (folderFd < 0) return {-1, nullptr};
    start = path.find_first_not_of('/');
    if (start == std::string::npos) return {folderFd, "."};
  }
  while (path.size() - start > longestPiece) {
    // The piece ends at the last "/" that keeps it short enough; a single name longer
    // than that is one the system refuses anyway.
    const std::size_t slash = path.rfind('/', start + longestPiece);
    if (slash == std::string::npos || slash <= start) {
      closeKeepingErrno(folderFd);
      errno = ENAMETOOLONG;
      return {-1, nullptr};
    }
    const std::string piece = path.substr(start, slash - start);
    const int next = retryingInterrupted([&] {
      return systemCalls().openAt(folderFd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    });
    closeKeepingErrno(folderFd);
    if (next < 0) return {-1, nullptr};
    folderFd = next;
    start = path.find_first_not_of('/', slash);
    if (start == std::string::npos) return {folderFd, "."};  // only slashes were left
  }
  return {folderFd, path.c_str() + start};
}

}  // namespace

int openLongPath(const std::string& path, int flags) {
  const LastPiece last = openFolderOfLastPiece(path);
  if (last.folderFd == -1) return -1;
  const int fd =
      retryingInterrupted([&] { return systemCalls().openAt(last.folderFd, last.piece, flags); });
  closeKeepingErrno(last.folderFd);
  return fd;
}

int statLongPath(const std::string& path, struct stat* status, int flags) {
  const LastPiece last = openFolderOfLastPiece(path);
  if (last.folderFd == -1) return -1;
  const int result = retryingInterrupted(
      [&] { return systemCalls().statAt(last.folderFd, last.piece, status, flags); });
  closeKeepingErrno(last.folderFd);
  return result;
}

int changeDirectoryLongPath(const std::string& path) {
  if (path.size() <= longestPiece) {
    return retryingInterrupted([&] { return systemCalls().changeDirectory(path.c_str()); });
  }
  // Opening for a path only, not for reading, asks for the same right chdir does: that
  // of passing through the folders, not of listing them.
  const int fd = openLongPath(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = retryingInterrupted([&] { return systemCalls().changeDirectoryTo(fd); });
  closeKeepingErrno(fd);
  return result;
}

}  // namespace tallyrix::platform
