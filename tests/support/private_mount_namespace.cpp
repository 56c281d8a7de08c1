// SPDX-License-Identifier: MIT
#include "tests/support/private_mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace tallyrix::testing {

std::optional<std::string> enterPrivateMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    return std::string("no mount namespace of our own: ") + std::strerror(errno);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mounts shared: ") + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace tallyrix::testing
