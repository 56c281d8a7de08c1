// SPDX-License-Identifier: MIT
// Reads the records of an open folder (getdents64, through the system-call seam) into a
// buffer the caller sizes, and hands them over one at a time, "." and ".." left out.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tallyrix::platform {

// One entry of a folder as its record has it; `name` lives in the reader's buffer until
// the next call to next().
struct DirectoryRecord {
  const char* name;
  unsigned char type;  // DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system gives none
  std::uint64_t inode;
  std::int64_t nextPosition;  // d_off: where the entry after it is, as lseek takes it
};

class DirectoryRecords {
 public:
  // Reads the folder open at `folderFd` from where its position is. A buffer too small
  // for the next record fails the read (EINVAL).
  DirectoryRecords(int folderFd, char* buffer, std::size_t size)
      : folderFd_(folderFd), buffer_(buffer), size_(size) {}

  // The next entry, or false at the end of the folder or where a read failed.
  bool next(DirectoryRecord& record) {
    for (;;) {
      if (offset_ >= filled_ && !refill()) return false;
      const auto* entry = reinterpret_cast<const dirent64*>(buffer_ + offset_);
      offset_ += entry->d_reclen;
      if (isDotOrDotDot(entry->d_name)) continue;
      record = {entry->d_name, entry->d_type, static_cast<std::uint64_t>(entry->d_ino),
                static_cast<std::int64_t>(entry->d_off)};
      return true;
    }
  }

  // Whether a read failed: errno tells why until the caller makes another call.
  bool failed() const { return failed_; }

 private:
  static bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
  }
  // Reads the next batch of records; false at the end or where the read failed.
  bool refill();

  int folderFd_;
  char* buffer_;
  std::size_t size_;
  ssize_t filled_ = 0;
  ssize_t offset_ = 0;
  bool over_ = false;  // the end reached, or a read failed
  bool failed_ = false;
};

}  // namespace tallyrix::platform
