// SPDX-License-Identifier: MIT
// Tells which names one folder's read hands over a second time, as a file system may (a
// FUSE server that lists a name twice, a folder that changes under the read), so that
// each name counts once, as it does in the file list. It holds the names of the folder
// being read and nothing of those before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrix::platform {

class RepeatedNames {
 public:
  // Forgets the names of the folder before.
  void startFolder();

  // True the first time the folder lists `name`, false every time after.
  bool firstTime(std::string_view name);

 private:
  struct Slot {
    std::uint64_t hash;
    std::uint32_t offset;  // in names_
    std::uint32_t length;  // UINT32_MAX where the slot is free
  };
  static constexpr std::uint32_t freeSlot = UINT32_MAX;
  void grow();

  std::vector<Slot> slots_;
  std::string names_;
  std::size_t used_ = 0;
};

}  // namespace tallyrix::platform
