// SPDX-License-Identifier: MIT
// The census of a tree added up from the records of its shards: each shard walked its own
// part, and the merge checks that the parts are those of one census before it sums them.
// Files with several names met by more than one shard are sized once, under the least key
// any shard met them by. Grows with the extensions and those files, not with the records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stats/census_tally.h"

namespace tallyrix::stats {

// Which part of the census a record holds: shard `index` of `count`, split at `depth`.
// A census that was not split is the one shard 0 of 1.
struct ShardPlace {
  std::uint64_t index = 0;
  std::uint64_t count = 1;
  std::uint64_t depth = 0;
};

// A file with several names that a shard met, by the least key it met it by; the shard's
// figures hold its sizes once, under that key.
struct LinkedFileFigures {
  FileIdentity file;
  std::string key;
  FileSizes sizes;
};

// What one census record says.
struct CensusRecordFigures {
  std::string where;  // where the record was read, for messages: "FILE:LINE"
  std::string path;   // the PATH as given
  std::string folder;
  ShardPlace shard;
  std::string options;  // how the walk was made, as one comparable text
  bool withSizes = false;
  std::int64_t files = 0;
  std::int64_t foldersNotRead = 0;
  std::vector<CensusTally::KeyFigures> keys;
  std::vector<LinkedFileFigures> linkedFiles;
};

// The census of one PATH, added up.
struct MergedCensus {
  std::string path;
  std::string folder;
  std::string options;
  bool withSizes = false;
  std::int64_t files = 0;
  std::int64_t foldersNotRead = 0;
  std::vector<CensusTally::KeyFigures> keys;  // in no particular order
};

class CensusMerge {
 public:
  // Takes one record; where it cannot be part of the census, says why and keeps nothing
  // of it.
  std::optional<std::string> add(CensusRecordFigures record);

  // The census of each PATH, in the order the PATHs first came; or, where the records are
  // not every shard of one census, why not (the first reason found).
  struct Result {
    std::vector<MergedCensus> censuses;
    std::optional<std::string> refusal;
  };
  Result finish();

 private:
  struct Occurrence {
    std::uint64_t shard;
    std::string key;
    FileSizes sizes;
  };
  struct PathCensus {
    MergedCensus sum;
    ShardPlace split;
    std::string firstWhere;
    std::map<std::uint64_t, std::string> shardsSeen;  // index -> where
    std::map<std::string, CensusTally::KeyFigures> keys;
    std::map<FileIdentity, std::vector<Occurrence>> linked;
  };
  std::vector<PathCensus> paths_;
};

}  // namespace tallyrix::stats
