// SPDX-License-Identifier: MIT
// A file system that gives no type in its directory entries (DT_UNKNOWN), as some do, so
// that every entry is looked up; with the faults of InjectedFaults besides.
#pragma once

#include <dirent.h>

#include "tests/support/injected_faults.h"

namespace tallyrix::testing {

class EntriesWithoutTypes final : public InjectedFaultsInUse {
 public:
  ssize_t readDirectoryEntries(int fd, void* buffer, std::size_t size) override {
    const ssize_t filled = InjectedFaults::readDirectoryEntries(fd, buffer, size);
    for (ssize_t offset = 0; offset < filled;) {
      auto* entry = reinterpret_cast<dirent64*>(static_cast<char*>(buffer) + offset);
      entry->d_type = DT_UNKNOWN;
      offset += entry->d_reclen;
    }
    return filled;
  }
};

}  // namespace tallyrix::testing
