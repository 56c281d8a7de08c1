// SPDX-License-Identifier: MIT
// /proc/self/mountinfo kept open: its text read afresh on demand, and its descriptor
// reporting POLLPRI whenever a file system is mounted or unmounted.
#pragma once

#include <string>

namespace tallyrix::platform {

class MountTableFile {
 public:
  MountTableFile();
  ~MountTableFile();
  MountTableFile(const MountTableFile&) = delete;
  MountTableFile& operator=(const MountTableFile&) = delete;

  // -1 where the table cannot be opened. Poll it for POLLPRI to learn of mount changes.
  int descriptor() const { return fd_; }

  // The whole table as it stands now; reading it also acknowledges a reported change.
  std::string readText();

 private:
  int fd_;
};

}  // namespace tallyrix::platform
