// SPDX-License-Identifier: MIT
// tallyrix-report's census of a folder tree: the tree walked on every core, each entry
// counted under the window's key, the keys ordered by count and labelled and coloured as
// the pie's slices are, read back as the figures every report format writes.
#pragma once

#include <string>

#include "platform/census/tree_census.h"
#include "platform/text/collation.h"
#include "tools/report/census_figures.h"
#include "tools/report/folder_figures.h"

namespace tallyrix::report {

struct CensusRequest {
  platform::TreeCensusOptions walk;
  unsigned walkers = 1;
  CensusView view;
};

// The census of the tree at `path`. Problems (folders not read, entries whose status could
// not be had) go to `problem` as they are met.
FolderFigures takeCensus(const std::string& path, const CensusRequest& request,
                         const platform::Collation& collation,
                         const platform::CensusProblem& problem,
                         platform::TreeCensusProgress* progress = nullptr);

}  // namespace tallyrix::report
