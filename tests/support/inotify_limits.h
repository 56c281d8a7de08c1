// SPDX-License-Identifier: MIT
// The kernel's inotify limits, for the tests that run a queue over.
#pragma once

#include <fstream>

namespace tallyrix::testing {

// /proc/sys/fs/inotify/max_queued_events; 0 where it cannot be read.
inline int queuedEventLimit() {
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  int value = 0;
  limit >> value;
  return value;
}

}  // namespace tallyrix::testing
