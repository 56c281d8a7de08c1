// SPDX-License-Identifier: MIT
// The count of the listed files by extension: two parallel lists, keys in the order in
// which the files first showed them, with an index so that a lookup costs one probe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/slot_index.h"

namespace tallyrix::stats {

class ExtensionTally {
 public:
  std::vector<std::string> fileexts;     // distinct lower-case keys, first appearance first
  std::vector<std::int32_t> filecounts;  // files per key, at the same index

  std::size_t size() const { return fileexts.size(); }

  // Empties both lists.
  void clear();

  // Frees the memory as well.
  void release();

  // Counts one more file under `key`, appending the key when it is new.
  void count(std::string_view key);

 private:
  void appendKey(std::string_view key);

  SlotIndex index_;  // positions in the two lists, by key
};

// The one tally of the program, from start-up to exit.
ExtensionTally& programTally();

}  // namespace tallyrix::stats
