// SPDX-License-Identifier: MIT
#include "tools/report/census_report.h"

#include <stdlib.h>

#include <memory>
#include <vector>

#include "platform/shell/mount_table_file.h"
#include "platform/text/utf8_lower_casing.h"
#include "stats/census_tally.h"
#include "tools/report/census_mounts.h"

namespace tallyrix::report {

namespace {

// One walker's entries into its own tally.
class TallyCounter final : public platform::EntryCounter {
 public:
  stats::CensusTally tally{platform::utf8LowerCasing()};

  void count(std::string_view name) override { tally.countName(name); }

  void count(std::string_view name, const platform::EntryStatus& status) override {
    const stats::FileSizes sizes{status.apparentBytes, status.allocatedBytes};
    if (status.links > 1) {
      tally.countLinkedName(name, sizes, {status.device, status.inode});
    } else {
      tally.countName(name, sizes);
    }
  }
};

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
  std::vector<TallyCounter> counters(request.walkers == 0 ? 1 : request.walkers);
  std::vector<platform::EntryCounter*> walkers;
  for (TallyCounter& counter : counters) walkers.push_back(&counter);
  platform::TreeCensusOptions walk = request.walk;
  if (walk.oneFileSystem) {
    platform::MountTableFile mountTable;
    walk.notOpened = otherFileSystemsBelow(path, mountTable.readText());
  }
  const platform::TreeCensusResult walked =
      platform::censusOfTree(path, walk, walkers, problem, progress);

  stats::CensusTally& tally = counters.front().tally;
  for (std::size_t i = 1; i < counters.size(); ++i) tally.mergeFrom(counters[i].tally);
  return censusFigures({folderShown(path), tally.entryCount(), walked.foldersNotRead,
                        request.walk.withStatus, tally.figuresByKey()},
                       request.view, collation);
}

}  // namespace tallyrix::report
