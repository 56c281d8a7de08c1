// SPDX-License-Identifier: MIT
// An open descriptor that closes when it goes, through the system-call seam, leaving errno
// as it was so that a caller still sees why the call before failed.
#pragma once

namespace tallyrix::platform {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Negative where none was opened (or AT_FDCWD): nothing is closed then.
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace tallyrix::platform
