// SPDX-License-Identifier: MIT
#include "tests/support/dead_fuse_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tallyrix::testing {

DeadFuseMount::DeadFuseMount(std::string mountPoint, const std::string& type)
    : mountPoint_(std::move(mountPoint)) {
  if (geteuid() != 0) {
    whyNot_ = "a FUSE mount of our own needs root";
    return;
  }
  fd_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    whyNot_ = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    return;
  }
  // Nobody ever reads the descriptor: the kernel's first request (FUSE_INIT) is never
  // answered, and every request after it waits for that answer.
  const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=0,group_id=0";
  if (mount("tallyrix-dead-server", mountPoint_.c_str(), type.c_str(), MS_NOSUID | MS_NODEV,
            options.c_str()) != 0) {
    whyNot_ = "mount(2) of " + type + " failed: " + std::strerror(errno);
    closeDescriptor();
    return;
  }
  mounted_ = true;
}

DeadFuseMount::~DeadFuseMount() {
  closeDescriptor();
  if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
}

void DeadFuseMount::closeDescriptor() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool deadFuseMountRequired() {
  const char* required = std::getenv("TALLYRIX_FUSE_REQUIRED");
  return required != nullptr && *required != '\0' && std::strcmp(required, "0") != 0;
}

std::optional<std::string> whyNoDeadFuseMount() {
  if (geteuid() != 0) return "a FUSE mount of our own needs root";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  return std::nullopt;
}

}  // namespace tallyrix::testing
