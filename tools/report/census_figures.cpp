// SPDX-License-Identifier: MIT
#include "tools/report/census_figures.h"

#include <utility>

namespace tallyrix::report {

std::string restLabel(std::uint64_t keys, std::int64_t count, std::string_view share) {
  return "the rest (" + std::to_string(keys) + (keys == 1 ? " extension" : " extensions") + ") - " +
         std::to_string(count) + " шт. - " + std::string(share) + " %";
}

FolderFigures censusFigures(CensusKeys census, const CensusView& view,
                            const platform::Collation& collation) {
  const auto extensions = static_cast<std::int64_t>(census.keys.size());
  std::vector<stats::CensusTally::KeyFigures> keys =
      stats::orderedKeys(std::move(census.keys), view.order,
                         [&](std::string_view key) { return collation.sortKey(key); });
  FolderFigures figures{std::move(census.folder), census.files, extensions, {}};
  figures.tree = TreeFigures{census.foldersNotRead, std::nullopt};
  ByteFigures total;
  for (const auto& row : keys) {
    total.apparent += row.sizes.apparentBytes;
    total.allocated += row.sizes.allocatedBytes;
  }
  total.allocatedKnown = census.allocatedKnown;
  if (census.withSizes) figures.tree->bytes = total;

  // The keys past the top are summed into one row, which takes the next colour.
  stats::CensusTally::KeyFigures rest;
  const std::size_t shown =
      view.top != 0 && view.top < keys.size() ? static_cast<std::size_t>(view.top) : keys.size();
  for (std::size_t i = shown; i < keys.size(); ++i) {
    rest.count += keys[i].count;
    rest.sizes += keys[i].sizes;
  }
  const std::size_t left = keys.size() - shown;
  keys.resize(shown);
  if (left != 0) keys.push_back(rest);

  for (std::size_t i = 0; i < keys.size(); ++i) {
    SliceFigures slice = sliceFigures(keys[i].key, keys[i].count, census.files, i);
    if (i == shown) {
      slice.rest = true;
      slice.label = restLabel(left, keys[i].count, slice.share);
    }
    if (census.withSizes) {
      slice.bytes = ByteFigures{keys[i].sizes.apparentBytes, keys[i].sizes.allocatedBytes,
                                census.allocatedKnown};
    }
    figures.slices.push_back(std::move(slice));
  }
  return figures;
}

}  // namespace tallyrix::report
