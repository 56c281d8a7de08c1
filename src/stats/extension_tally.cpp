// SPDX-License-Identifier: MIT
#include "stats/extension_tally.h"

#include <functional>

namespace tallyrix::stats {

namespace {

std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

void ExtensionTally::clear() {
  fileexts.clear();
  filecounts.clear();
  index_.clear();
}

void ExtensionTally::release() {
  std::vector<std::string>().swap(fileexts);
  std::vector<std::int32_t>().swap(filecounts);
  index_.release();
}

void ExtensionTally::count(std::string_view key) {
  index_.makeRoomFor(fileexts.size() + 1,
                     [this](std::size_t position) { return hashOf(fileexts[position]); });
  const SlotIndex::Probe probe =
      index_.find(hashOf(key), [&](std::size_t position) { return fileexts[position] == key; });
  if (probe.found) {
    ++filecounts[probe.position];
    return;
  }
  appendKey(key);
  index_.place(probe, fileexts.size() - 1);
}

// Either both lists grow or neither does, even when memory runs out in between: a key
// without its count would have the pie read past the counts.
void ExtensionTally::appendKey(std::string_view key) {
  filecounts.push_back(1);
  try {
    fileexts.emplace_back(key);
  } catch (...) {
    filecounts.pop_back();
    throw;
  }
}

ExtensionTally& programTally() {
  static ExtensionTally tally;
  return tally;
}

}  // namespace tallyrix::stats
