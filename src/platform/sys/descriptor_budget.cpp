// SPDX-License-Identifier: MIT
#include "platform/sys/descriptor_budget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>

#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

constexpr std::size_t unlimited = 1'000'000;

// The descriptors open now, as /proc/self/fd lists them; where it cannot be read, the
// lowest free descriptor is a fair guess (no gaps below it are used).
std::size_t descriptorsOpen() {
  const int folder =
      systemCalls().openAt(AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 3;
  std::size_t open = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t filled = systemCalls().readDirectoryEntries(folder, buffer, sizeof buffer);
    if (filled <= 0) break;
    for (ssize_t offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      if (entry->d_name[0] != '.') ++open;
    }
  }
  systemCalls().closeDescriptor(folder);
  return open > 0 ? open - 1 : 0;  // less the one that read them
}

}  // namespace

std::size_t descriptorsLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return unlimited;
  const std::size_t most =
      limit.rlim_cur == RLIM_INFINITY ? unlimited : std::min<rlim_t>(limit.rlim_cur, unlimited);
  const std::size_t open = descriptorsOpen();
  return most > open ? most - open : 0;
}

}  // namespace tallyrix::platform
