// SPDX-License-Identifier: MIT
#include "stats/census_merge.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace tallyrix::stats {

namespace {

std::string shardText(const ShardPlace& shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// A record that says the same thing twice, or holds a file under a key it lacks, is not
// one this tool wrote: its figures are not taken.
std::optional<std::string> inconsistency(const CensusRecordFigures& record) {
  std::set<std::string> keys;
  std::int64_t counted = 0;
  for (const auto& row : record.keys) {
    if (!keys.insert(row.key).second) return "the extension '" + row.key + "' comes twice";
    counted += row.count;
  }
  if (counted != record.files) return std::string("its slices do not add up to its files");
  std::set<FileIdentity> files;
  for (const auto& linked : record.linkedFiles) {
    if (!files.insert(linked.file).second) {
      return "a linked file comes twice (device " + std::to_string(linked.file.device) +
             ", inode " + std::to_string(linked.file.inode) + ")";
    }
    if (keys.count(linked.key) == 0) {
      return "a linked file's extension '" + linked.key + "' has no slice";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CensusMerge::add(CensusRecordFigures record) {
  if (record.shard.count == 0 || record.shard.index >= record.shard.count) {
    return record.where + ": shard " + shardText(record.shard) + " is not a shard";
  }
  if (const auto why = inconsistency(record)) {
    return record.where + ": not a census record of this tool: " + *why;
  }
  auto at = std::find_if(paths_.begin(), paths_.end(),
                         [&](const PathCensus& census) { return census.sum.path == record.path; });
  if (at == paths_.end()) {
    PathCensus census;
    census.sum.path = record.path;
    census.sum.folder = record.folder;
    census.sum.options = record.options;
    census.sum.withSizes = record.withSizes;
    census.split = record.shard;
    census.firstWhere = record.where;
    paths_.push_back(std::move(census));
    at = paths_.end() - 1;
  }
  PathCensus& census = *at;
  const std::string against = " (" + record.where + ", " + census.firstWhere + ")";
  if (record.shard.count != census.split.count) {
    return "the shards of '" + record.path + "' are of " + std::to_string(census.split.count) +
           " and of " + std::to_string(record.shard.count) + " shards" + against;
  }
  if (record.shard.depth != census.split.depth) {
    return "the shards of '" + record.path + "' split at depths " +
           std::to_string(census.split.depth) + " and " + std::to_string(record.shard.depth) +
           against;
  }
  if (record.folder != census.sum.folder) {
    return "the shards of '" + record.path + "' name two folders, '" + census.sum.folder +
           "' and '" + record.folder + "'" + against;
  }
  if (record.options != census.sum.options || record.withSizes != census.sum.withSizes) {
    return "the shards of '" + record.path + "' were taken with different options" + against;
  }
  const auto [seen, first] = census.shardsSeen.try_emplace(record.shard.index, record.where);
  if (!first) {
    return "shard " + shardText(record.shard) + " of '" + record.path + "' comes twice (" +
           seen->second + ", " + record.where + ")";
  }

  if (record.files > INT64_MAX - census.sum.files) {
    return "the shards of '" + record.path + "' hold more files than can be counted";
  }
  census.sum.files += record.files;
  census.sum.foldersNotRead +=
      std::min(record.foldersNotRead, INT64_MAX - census.sum.foldersNotRead);
  for (auto& row : record.keys) {
    auto [key, added] = census.keys.try_emplace(row.key, CensusTally::KeyFigures{row.key, 0, {}});
    key->second.count += row.count;
    key->second.sizes += row.sizes;
  }
  for (auto& linked : record.linkedFiles) {
    census.linked[linked.file].push_back({record.shard.index, std::move(linked.key), linked.sizes});
  }
  return std::nullopt;
}

CensusMerge::Result CensusMerge::finish() {
  Result result;
  for (PathCensus& census : paths_) {
    for (std::uint64_t k = 0; k < census.split.count; ++k) {
      if (census.shardsSeen.count(k) == 0) {
        result.refusal = "shard " + shardText({k, census.split.count, 0}) + " of '" +
                         census.sum.path + "' is missing";
        return result;
      }
    }
    // A file met by several shards: each shard's sizes of it are taken away, and one set
    // of them is put back under the least key any shard met it by.
    for (auto& [file, occurrences] : census.linked) {
      if (occurrences.size() < 2) continue;
      const auto least = std::min_element(
          occurrences.begin(), occurrences.end(), [](const Occurrence& a, const Occurrence& b) {
            return a.key != b.key ? a.key < b.key : a.shard < b.shard;
          });
      for (const Occurrence& occurrence : occurrences) {
        FileSizes& sizes = census.keys.at(occurrence.key).sizes;
        if (sizes.apparentBytes < occurrence.sizes.apparentBytes ||
            sizes.allocatedBytes < occurrence.sizes.allocatedBytes) {
          result.refusal = "the shards of '" + census.sum.path +
                           "' hold a linked file larger than its extension's bytes (device " +
                           std::to_string(file.device) + ", inode " + std::to_string(file.inode) +
                           ")";
          return result;
        }
        sizes.apparentBytes -= occurrence.sizes.apparentBytes;
        sizes.allocatedBytes -= occurrence.sizes.allocatedBytes;
      }
      census.keys.at(least->key).sizes += least->sizes;
    }
    for (auto& [key, row] : census.keys) census.sum.keys.push_back(std::move(row));
    result.censuses.push_back(std::move(census.sum));
  }
  paths_.clear();
  return result;
}

}  // namespace tallyrix::stats
