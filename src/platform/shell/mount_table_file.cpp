// SPDX-License-Identifier: MIT
#include "platform/shell/mount_table_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

MountTableFile::MountTableFile()
    : fd_(systemCalls().openAt(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

MountTableFile::~MountTableFile() {
  if (fd_ >= 0) systemCalls().closeDescriptor(fd_);
}

std::string MountTableFile::readText() {
  std::string text;
  if (fd_ < 0 || systemCalls().seekDescriptor(fd_, 0, SEEK_SET) != 0) return text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = systemCalls().readDescriptor(fd_, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace tallyrix::platform
