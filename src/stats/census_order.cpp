// SPDX-License-Identifier: MIT
#include "stats/census_order.h"

#include <algorithm>
#include <numeric>

namespace tallyrix::stats {

std::vector<CensusTally::KeyFigures> keysByCount(const CensusTally& tally,
                                                 const CollationKeyOf& collationKeyOf) {
  return orderedKeys(tally.figuresByKey(), KeyOrder::count, collationKeyOf);
}

std::vector<CensusTally::KeyFigures> orderedKeys(std::vector<CensusTally::KeyFigures> figures,
                                                 KeyOrder by,
                                                 const CollationKeyOf& collationKeyOf) {
  // Each collation key is made once, not once per comparison: a tree can hold many
  // thousands of extensions seen once each.
  std::vector<std::string> collationKeys;
  collationKeys.reserve(figures.size());
  for (const auto& row : figures) collationKeys.push_back(collationKeyOf(row.key));

  std::vector<std::size_t> order(figures.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (by == KeyOrder::bytes && figures[a].sizes.apparentBytes != figures[b].sizes.apparentBytes) {
      return figures[a].sizes.apparentBytes > figures[b].sizes.apparentBytes;
    }
    if (by != KeyOrder::name && figures[a].count != figures[b].count) {
      return figures[a].count > figures[b].count;
    }
    if (collationKeys[a] != collationKeys[b]) return collationKeys[a] < collationKeys[b];
    return figures[a].key < figures[b].key;
  });

  std::vector<CensusTally::KeyFigures> ordered;
  ordered.reserve(figures.size());
  for (const std::size_t at : order) ordered.push_back(std::move(figures[at]));
  return ordered;
}

}  // namespace tallyrix::stats
