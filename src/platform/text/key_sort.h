// SPDX-License-Identifier: MIT
// Sorting names by precomputed keys: a multikey quicksort that carries the next eight key
// bytes of each name inline, so that names sharing long prefixes cost one look at the key
// buffer per eight bytes they share, not one per comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/text/sort_key_arena.h"

namespace tallyrix::platform {

// Sixteen bytes, so that a million of them stay close to the processor's cache.
struct KeyedName {
  SortKeyArena::KeyRef key;  // zero-terminated, no zero byte inside (as ICU keys are)
  std::uint32_t index;       // the name's index in the list being sorted
  std::uint64_t cache = 0;   // used by the sort, and by the order of equal keys
};

// The first eight bytes of a key, big-endian, zero past its end: prefixes order as their
// keys do, and equal ones with a zero low byte mean equal keys.
std::uint64_t keyPrefix(const std::uint8_t* key);

// Orders a run of entries whose keys are equal.
using EqualKeysOrder = std::function<void(KeyedName* begin, KeyedName* end)>;

// Puts `entries` in the order of their keys, and each run of equal keys in the order
// `equalKeysOrder` gives it.
void sortByKeys(std::vector<KeyedName>& entries, const SortKeyArena& keys,
                const EqualKeysOrder& equalKeysOrder);
void sortByKeys(KeyedName* begin, KeyedName* end, const SortKeyArena& keys,
                const EqualKeysOrder& equalKeysOrder);

}  // namespace tallyrix::platform
