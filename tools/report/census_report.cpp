// SPDX-License-Identifier: MIT
#include "tools/report/census_report.h"

#include <stdlib.h>

#include <memory>
#include <vector>

#include "platform/shell/mount_table_file.h"
#include "platform/text/utf8_lower_casing.h"
#include "stats/census_order.h"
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

  stats::CensusTally& tally = tallies.front();
  for (std::size_t i = 1; i < tallies.size(); ++i) tally.mergeFrom(tallies[i]);
  tally.settleLinkTargets(
      [&](const stats::FileIdentity& folder) { return walked.foldersEntered.contains(folder); });
  const std::vector<stats::CensusTally::KeyFigures> keys =
      stats::keysByCount(tally, [&](std::string_view key) { return collation.sortKey(key); });
  FolderFigures figures{
      folderShown(path), tally.entryCount(), static_cast<std::int64_t>(keys.size()), {}};
  figures.tree = TreeFigures{walked.foldersNotRead, std::nullopt};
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
  ByteFigures total;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SliceFigures slice = sliceFigures(keys[i].key, keys[i].count, tally.entryCount(), i);
    if (request.walk.withStatus) {
      slice.bytes = ByteFigures{keys[i].sizes.apparentBytes, keys[i].sizes.allocatedBytes};
      total.apparent += keys[i].sizes.apparentBytes;
      total.allocated += keys[i].sizes.allocatedBytes;
    }
    figures.slices.push_back(std::move(slice));
  }
  if (request.walk.withStatus) figures.tree->bytes = total;
  return figures;
}

}  // namespace tallyrix::report
