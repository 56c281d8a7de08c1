// SPDX-License-Identifier: MIT
// A file system that hands the first batch of a folder's entries over twice, as one may
// while the folder changes under the read; a real one cannot be made to on demand.
#pragma once

#include <cstring>
#include <vector>

#include "platform/sys/system_calls.h"

namespace tallyrix::testing {

class RepeatingFirstRead final : public platform::SystemCalls {
 public:
  ssize_t readDirectoryEntries(int fd, void* buffer, std::size_t size) override {
    if (!first_.empty()) {
      std::memcpy(buffer, first_.data(), first_.size());
      const auto repeated = static_cast<ssize_t>(first_.size());
      first_.clear();
      return repeated;
    }
    const ssize_t filled = SystemCalls::readDirectoryEntries(fd, buffer, size);
    if (filled > 0) first_.assign(static_cast<char*>(buffer), static_cast<char*>(buffer) + filled);
    return filled;
  }

 private:
  std::vector<char> first_;
};

}  // namespace tallyrix::testing
