// SPDX-License-Identifier: MIT
#include "tools/report/census_report.h"

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/shell/mount_table_file.h"
#include "platform/text/utf8_lower_casing.h"
#include "platform/threads/workers.h"
#include "stats/census_tally.h"
#include "tools/report/census_mounts.h"

namespace tallyrix::report {

namespace {

// The folder as the window would name it once there: its physical path. Where that
// cannot be had (a path too long, a folder not there), the path as given.
std::string folderShown(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> physical(realpath(path.c_str(), nullptr), &free);
  return physical ? std::string(physical.get()) : path;
}

// The walkers' tallies merged into the first, in pairs, each round on as many threads.
void mergeInPairs(std::vector<stats::CensusTally>& tallies) {
  for (std::size_t step = 1; step < tallies.size(); step *= 2) {
    const std::size_t pairs = (tallies.size() + 2 * step - 1) / (2 * step);
    platform::workers::parallelFor(pairs, static_cast<unsigned>(pairs), [&](std::size_t pair) {
      const std::size_t into = pair * 2 * step;
      if (into + step < tallies.size()) tallies[into].mergeFrom(tallies[into + step]);
    });
  }
}

}  // namespace

FolderFigures takeCensus(const std::string& path, const CensusRequest& request,
                         const platform::Collation& collation,
                         const platform::CensusProblem& problem,
                         platform::TreeCensusProgress* progress) {
  std::vector<stats::CensusTally> tallies(request.walkers == 0 ? 1 : request.walkers,
                                          stats::CensusTally(platform::utf8LowerCasing()));
  std::vector<stats::CensusEntries*> walkers;
  for (stats::CensusTally& tally : tallies) walkers.push_back(&tally);
  platform::TreeCensusOptions walk = request.walk;
  if (walk.oneFileSystem) {
    platform::MountTableFile mountTable;
    walk.notOpened = otherFileSystemsBelow(path, mountTable.readText());
  }
  const platform::TreeCensusResult walked =
      platform::censusOfTree(path, walk, walkers, problem, progress);

  mergeInPairs(tallies);
  stats::CensusTally& tally = tallies.front();
  tally.settleLinkTargets(
      [&](const stats::FileIdentity& folder) { return walked.foldersEntered.contains(folder); });
  FolderFigures figures =
      censusFigures({folderShown(path), tally.entryCount(), walked.foldersNotRead,
                     request.walk.withStatus, tally.figuresByKey()},
                    request.view, collation);
  if (walk.shard) {
    figures.tree->shard = ShardFigures{walk.shard->index, walk.shard->count, walked.splitDepth};
  }
  if (walk.shard || !walk.exclude.empty()) {
    figures.tree->options =
        CensusOptionsShown{walk.withStatus, walk.followLinks, walk.oneFileSystem, walk.exclude};
  }
  if (walk.shard && walk.withStatus) {
    std::vector<LinkedFileFigures> linked;
    for (const auto& file : tally.filesWithSeveralNames()) {
      linked.push_back({file.file.device,
                        file.file.inode,
                        file.key,
                        {file.sizes.apparentBytes, file.sizes.allocatedBytes}});
    }
    figures.tree->linkedFiles = std::move(linked);
  }
  return figures;
}

}  // namespace tallyrix::report
