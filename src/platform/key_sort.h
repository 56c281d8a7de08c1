// Sorting names by precomputed collation keys: a multikey quicksort that carries the next
// eight key bytes of each name inline, so that names sharing long prefixes cost one look
// at the key buffer per eight bytes they share, not one per comparison.
#pragma once

#include <cstdint>
#include <vector>

#include "name_list.h"

namespace tallyrix::platform {

struct KeyedName {
  const std::uint8_t* key;  // zero-terminated, no zero byte inside (as ICU sort keys are)
  std::uint32_t index;      // the name's index in the list being sorted
  std::uint64_t cache = 0;  // used by the sort
};

// Puts `entries` in the order of their keys, keys that are equal in the order of the
// names' bytes.
void sortByKeys(std::vector<KeyedName>& entries, const NameList& names);

}  // namespace tallyrix::platform
