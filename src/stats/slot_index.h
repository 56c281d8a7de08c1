// SPDX-License-Identifier: MIT
// An open-addressing index over a list its owner keeps: each slot holds an entry's
// position + 1, or 0 where free, so that finding an entry by its key costs one probe
// or a few. The owner hashes and compares keys; the index never sees them.
#pragma once

#include <cstdint>
#include <vector>

namespace tallyrix::stats {

class SlotIndex {
 public:
  // Where a lookup ended: the entry found, or the free slot for a new one.
  struct Probe {
    std::size_t slot;
    std::uint32_t position;  // the entry's, where found
    bool found;
  };

  // Before the lookup of a key that may be the `entries`-th: keeps the table at most
  // half full, placing each entry again by `hashAt(position)`.
  template <typename HashAt>
  void makeRoomFor(std::size_t entries, HashAt&& hashAt) {
    if (entries * 2 <= slots_.size()) return;
    std::vector<std::uint32_t> grown(slots_.empty() ? 64 : slots_.size() * 2, 0);
    const std::size_t mask = grown.size() - 1;
    for (const std::uint32_t entry : slots_) {
      if (entry == 0) continue;
      std::size_t slot = hashAt(entry - 1) & mask;
      while (grown[slot] != 0) slot = (slot + 1) & mask;
      grown[slot] = entry;
    }
    slots_.swap(grown);
  }

  // The entry whose key `isKey(position)` says is the one hashed to `hash`, or the slot
  // where it would go. Only after makeRoomFor.
  template <typename IsKey>
  Probe find(std::uint64_t hash, IsKey&& isKey) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = slots_[slot];
      if (entry == 0) return {slot, 0, false};
      if (isKey(entry - 1)) return {slot, entry - 1, true};
    }
  }

  // Records the entry at `position` in the free slot a find gave.
  void place(const Probe& probe, std::size_t position) {
    slots_[probe.slot] = static_cast<std::uint32_t>(position + 1);
  }

  // Forgets every entry, keeping the table's size.
  void clear() { slots_.assign(slots_.size(), 0); }

  // Forgets every entry and frees the table.
  void release() { std::vector<std::uint32_t>().swap(slots_); }

 private:
  std::vector<std::uint32_t> slots_;
};

}  // namespace tallyrix::stats
