// SPDX-License-Identifier: MIT
#include "stats/census_diff.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace tallyrix::stats {

ByteTotal byteDistance(const ByteTotal& a, const ByteTotal& b) {
  ByteTotal distance = a < b ? b : a;
  distance -= a < b ? a : b;
  return distance;
}

std::vector<KeyChange> keyChanges(const std::vector<CensusTally::KeyFigures>& oldKeys,
                                  const std::vector<CensusTally::KeyFigures>& newKeys, bool bySizes,
                                  const CollationKeyOf& collationKeyOf) {
  std::map<std::string, KeyChange> byKey;
  for (const auto& row : oldKeys) {
    KeyChange& change = byKey[row.key];
    change.key = row.key;
    change.oldCount += row.count;
    change.oldSizes += row.sizes;
  }
  for (const auto& row : newKeys) {
    KeyChange& change = byKey[row.key];
    change.key = row.key;
    change.newCount += row.count;
    change.newSizes += row.sizes;
  }
  std::vector<KeyChange> changes;
  changes.reserve(byKey.size());
  for (auto& [key, change] : byKey) changes.push_back(std::move(change));

  struct Rank {
    ByteTotal bytes;
    std::uint64_t count;
    std::string collationKey;
  };
  std::vector<Rank> ranks;
  ranks.reserve(changes.size());
  for (const KeyChange& change : changes) {
    const auto countChange = change.newCount - change.oldCount;
    ranks.push_back(
        {bySizes ? byteDistance(change.oldSizes.apparentBytes, change.newSizes.apparentBytes)
                 : ByteTotal{},
         static_cast<std::uint64_t>(countChange < 0 ? -countChange : countChange),
         collationKeyOf(change.key)});
  }
  std::vector<std::size_t> order(changes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (ranks[a].bytes != ranks[b].bytes) return ranks[a].bytes > ranks[b].bytes;
    if (ranks[a].count != ranks[b].count) return ranks[a].count > ranks[b].count;
    if (ranks[a].collationKey != ranks[b].collationKey) {
      return ranks[a].collationKey < ranks[b].collationKey;
    }
    return changes[a].key < changes[b].key;
  });
  std::vector<KeyChange> ordered;
  ordered.reserve(changes.size());
  for (const std::size_t at : order) ordered.push_back(std::move(changes[at]));
  return ordered;
}

}  // namespace tallyrix::stats
