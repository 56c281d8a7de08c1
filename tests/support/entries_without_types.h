// SPDX-License-Identifier: MIT
// Directory entries changed on their way from the kernel, with the faults of
// InjectedFaults besides: for file systems that give no type in their entries
// (DT_UNKNOWN), as some do, and for positions no real folder gives.
#pragma once

#include <dirent.h>

#include <functional>
#include <utility>

#include "tests/support/injected_faults.h"

namespace tallyrix::testing {

// Hands every entry read to `rewrite` before the reader sees it.
class RewrittenEntries : public InjectedFaultsInUse {
 public:
  explicit RewrittenEntries(std::function<void(dirent64&)> rewrite)
      : rewrite_(std::move(rewrite)) {}

  ssize_t readDirectoryEntries(int fd, void* buffer, std::size_t size) override {
    const ssize_t filled = InjectedFaults::readDirectoryEntries(fd, buffer, size);
    for (ssize_t offset = 0; offset < filled;) {
      auto* entry = reinterpret_cast<dirent64*>(static_cast<char*>(buffer) + offset);
      rewrite_(*entry);
      offset += entry->d_reclen;
    }
    return filled;
  }

 private:
  std::function<void(dirent64&)> rewrite_;
};

// Every entry of unknown type, so that every entry is looked up.
class EntriesWithoutTypes final : public RewrittenEntries {
 public:
  EntriesWithoutTypes() : RewrittenEntries([](dirent64& entry) { entry.d_type = DT_UNKNOWN; }) {}
};

}  // namespace tallyrix::testing
