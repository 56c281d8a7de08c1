// SPDX-License-Identifier: MIT
#include "tools/report/files0_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace tallyrix::report {

namespace {

void countPath(const std::string& path, bool withSizes, stats::CensusTally& tally,
               const ListingProblem& problem) {
  if (!withSizes) {
    tally.countName(path);  // the key is that of the part after the last "/"
    return;
  }
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    problem(path, errno);
    tally.countName(path);
    return;
  }
  const stats::FileSizes sizes{static_cast<std::uint64_t>(status.st_size),
                               static_cast<std::uint64_t>(status.st_blocks) * 512};
  if (status.st_nlink > 1 && !S_ISDIR(status.st_mode)) {
    tally.countLinkedName(
        path, sizes,
        {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});
  } else {
    tally.countName(path, sizes);
  }
}

}  // namespace

void tallyFiles0(int fd, bool withSizes, stats::CensusTally& tally, const ListingProblem& problem) {
  // From a pipe, a larger buffer lets the writer (find) run on without waiting for each
  // read, and reads take more than a page; where the pipe cannot grow (a lower limit), it
  // is read as it is.
  struct stat status;
  const bool fromPipe = fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
  if (fromPipe) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  std::vector<char> buffer(1 << 20);
  std::string path;  // a path cut by the end of a read, until its NUL comes
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ListingError(std::strerror(errno));
    }
    if (got == 0) break;
    // A short read from a pipe means the reader has caught up with the writer: waiting a
    // moment lets the pipe fill, so that the writer's writes seldom have a reader to wake,
    // which costs it more than the write. A writer faster than that fills whole reads.
    if (fromPipe && static_cast<std::size_t>(got) < buffer.size() / 4) {
      const timespec moment{0, 1000000};
      nanosleep(&moment, nullptr);
    }
    const char* at = buffer.data();
    const char* const end = at + got;
    while (at < end) {
      const char* nul =
          static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
      if (nul == nullptr) {
        path.append(at, end);
        break;
      }
      if (path.empty()) {
        // The common case: the whole path in this read, counted where it lies.
        if (nul != at) {
          if (withSizes) {
            countPath(std::string(at, nul), true, tally, problem);
          } else {
            tally.countName(std::string_view(at, static_cast<std::size_t>(nul - at)));
          }
        }
      } else {
        path.append(at, nul);
        countPath(path, withSizes, tally, problem);
        path.clear();
      }
      at = nul + 1;
    }
  }
  if (!path.empty()) countPath(path, withSizes, tally, problem);  // the last, without its NUL
}

}  // namespace tallyrix::report
