// tallyrix-report's census of a folder tree: the tree walked on every core, each entry
// counted under the window's key, the keys ordered by count and labelled and coloured as
// the pie's slices are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "platform/tree_census.h"
#include "stats/census_tally.h"
#include "tools/report/report_format.h"

namespace tallyrix::report {

struct CensusRequest {
  platform::TreeCensusOptions walk;
  unsigned walkers = 1;
};

struct CensusFigures {
  std::string folder;  // as the summary line names it
  std::int64_t entryCount = 0;
  std::vector<stats::CensusTally::KeyFigures> keys;  // by count, largest first
  std::vector<Slice> slices;                         // one per key, in the same order
  stats::FileSizes totalSizes;
  std::int64_t foldersNotRead = 0;
};

// The census of the tree at `path`. Problems (folders not read, entries whose status could
// not be had) go to `problem` as they are met.
CensusFigures takeCensus(const std::string& path, const CensusRequest& request,
                         const platform::Collation& collation,
                         const platform::CensusProblem& problem,
                         platform::TreeCensusProgress* progress);

}  // namespace tallyrix::report
