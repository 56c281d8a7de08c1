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
  slots_.assign(slots_.size(), 0);
}

void ExtensionTally::release() {
  std::vector<std::string>().swap(fileexts);
  std::vector<std::int32_t>().swap(filecounts);
  std::vector<std::uint32_t>().swap(slots_);
}

void ExtensionTally::count(std::string_view key) {
  if ((fileexts.size() + 1) * 2 > slots_.size()) growIndex();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hashOf(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0) {
      appendKey(key);
      slots_[slot] = static_cast<std::uint32_t>(fileexts.size());
      return;
    }
    if (fileexts[entry - 1] == key) {
      ++filecounts[entry - 1];
      return;
    }
  }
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

void ExtensionTally::growIndex() {
  std::vector<std::uint32_t> grown(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = grown.size() - 1;
  for (std::size_t i = 0; i < fileexts.size(); ++i) {
    std::size_t slot = hashOf(fileexts[i]) & mask;
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = static_cast<std::uint32_t>(i + 1);
  }
  slots_.swap(grown);
}

ExtensionTally& programTally() {
  static ExtensionTally tally;
  return tally;
}

}  // namespace tallyrix::stats
