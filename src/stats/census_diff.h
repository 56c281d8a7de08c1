// SPDX-License-Identifier: MIT
// Two censuses compared by extension: what each key held in the old and the new one, in
// the order of the size of the change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/census_order.h"
#include "stats/census_tally.h"

namespace tallyrix::stats {

struct KeyChange {
  std::string key;
  std::int64_t oldCount = 0;  // 0 where the key is only in the new census
  std::int64_t newCount = 0;  // 0 where it is only in the old one
  FileSizes oldSizes;
  FileSizes newSizes;
};

// Every key of either census. Ordered by how much it changed, most first: by the change of
// its apparent bytes where `bySizes` (both censuses have sizes), then by the change of its
// count; ties by collation, then by the keys' bytes.
std::vector<KeyChange> keyChanges(const std::vector<CensusTally::KeyFigures>& oldKeys,
                                  const std::vector<CensusTally::KeyFigures>& newKeys, bool bySizes,
                                  const CollationKeyOf& collationKeyOf);

// |a - b|.
ByteTotal byteDistance(const ByteTotal& a, const ByteTotal& b);

}  // namespace tallyrix::stats
