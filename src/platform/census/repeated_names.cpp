// SPDX-License-Identifier: MIT
#include "platform/census/repeated_names.h"

#include <functional>
#include <stdexcept>

namespace tallyrix::platform {

namespace {

// Big enough for most folders, small enough to clear for each one.
constexpr std::size_t fewSlots = 64;

}  // namespace

void RepeatedNames::startFolder() {
  used_ = 0;
  names_.clear();
  // A big folder before leaves a big table: a small one takes its place rather than
  // clearing the big one for every small folder that follows.
  if (slots_.size() != fewSlots) {
    slots_.assign(fewSlots, Slot{0, 0, freeSlot});
    slots_.shrink_to_fit();
    if (names_.capacity() > 64 * 1024) names_.shrink_to_fit();
  } else {
    for (Slot& slot : slots_) slot.length = freeSlot;
  }
}

bool RepeatedNames::firstTime(std::string_view name) {
  if (slots_.empty()) startFolder();
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = std::hash<std::string_view>{}(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.length == freeSlot) {
      if (names_.size() + name.size() >= freeSlot) {
        throw std::length_error("a folder's names are too long to read");
      }
      slot = {hash, static_cast<std::uint32_t>(names_.size()),
              static_cast<std::uint32_t>(name.size())};
      names_.append(name);
      ++used_;
      return true;
    }
    if (slot.hash == hash && std::string_view(names_).substr(slot.offset, slot.length) == name) {
      return false;
    }
  }
}

void RepeatedNames::grow() {
  std::vector<Slot> grown(slots_.size() * 2, Slot{0, 0, freeSlot});
  const std::size_t mask = grown.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.length == freeSlot) continue;
    std::size_t at = slot.hash & mask;
    while (grown[at].length != freeSlot) at = (at + 1) & mask;
    grown[at] = slot;
  }
  slots_.swap(grown);
}

}  // namespace tallyrix::platform
