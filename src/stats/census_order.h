// SPDX-License-Identifier: MIT
// The census as the user reads it: keys by count, largest first, as its pie gives them
// slices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/census_tally.h"

namespace tallyrix::stats {

// The collation key of a text: keys compare as byte strings in the order of the texts.
using CollationKeyOf = std::function<std::string(std::string_view)>;

// The tally's keys by count, largest first. A tree has no file list whose order could
// say which key came first, so keys of equal count follow their collation, then their
// bytes: the order is total and the same on every run.
std::vector<CensusTally::KeyFigures> keysByCount(const CensusTally& tally,
                                                 const CollationKeyOf& collationKeyOf);

// How keys are ordered: by count, largest first (the census's own order); by apparent
// bytes, largest first, then by count; or by name. Ties always fall to the collation,
// then to the keys' bytes.
enum class KeyOrder { count, bytes, name };

// The keys in that order.
std::vector<CensusTally::KeyFigures> orderedKeys(std::vector<CensusTally::KeyFigures> figures,
                                                 KeyOrder order,
                                                 const CollationKeyOf& collationKeyOf);

}  // namespace tallyrix::stats
