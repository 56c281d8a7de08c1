// SPDX-License-Identifier: MIT
// A census's keys as the record every format prints: ordered, labelled and coloured as the
// pie's slices are, with the shares of the whole. The census of a tree, the merge of its
// shards and the tally of a listing all print through it, so that equal figures print
// byte for byte the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/collation.h"
#include "stats/census_order.h"
#include "stats/census_tally.h"
#include "tools/report/folder_figures.h"

namespace tallyrix::report {

// How the keys are shown: in which order, and how many before one row for the rest
// (0: all of them).
struct CensusView {
  stats::KeyOrder order = stats::KeyOrder::count;
  std::uint64_t top = 0;
};

struct CensusKeys {
  std::string folder;
  std::int64_t files = 0;
  std::int64_t foldersNotRead = 0;
  bool withSizes = false;
  std::vector<stats::CensusTally::KeyFigures> keys;  // in any order
  bool allocatedKnown = true;  // false where the sizes have no blocks (an object store's)
};

FolderFigures censusFigures(CensusKeys census, const CensusView& view,
                            const platform::Collation& collation);

// The rest row's label: "the rest (N extensions) - C шт. - S %".
std::string restLabel(std::uint64_t keys, std::int64_t count, std::string_view share);

}  // namespace tallyrix::report
