#include "tools/report/census_report.h"

#include <limits.h>
#include <stdlib.h>

#include <memory>

#include "stats/census_order.h"
#include "stats/summary_texts.h"

namespace tallyrix::report {

namespace {

// One walker's entries into its own tally.
class TallyCounter final : public platform::EntryCounter {
 public:
  stats::CensusTally tally;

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

class RecordedSlices final : public stats::PieSeriesOperations {
 public:
  std::vector<Slice> slices;
  void clear() override { slices.clear(); }
  void addSlice(double value, std::string_view label, stats::SliceColour colour) override {
    slices.push_back({value, std::string(label), colour});
  }
};

// The folder as the window would name it once there: its physical path. Where that
// cannot be had (a path too long, a folder not there), the path as given.
std::string folderShown(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> physical(realpath(path.c_str(), nullptr), &free);
  return physical ? std::string(physical.get()) : path;
}

}  // namespace

CensusFigures takeCensus(const std::string& path, const CensusRequest& request,
                         const platform::Collation& collation,
                         const platform::CensusProblem& problem,
                         platform::TreeCensusProgress* progress) {
  std::vector<TallyCounter> counters(request.walkers == 0 ? 1 : request.walkers);
  std::vector<platform::EntryCounter*> walkers;
  for (TallyCounter& counter : counters) walkers.push_back(&counter);
  const platform::TreeCensusResult walked =
      platform::censusOfTree(path, request.walk, walkers, problem, progress);

  stats::CensusTally& tally = counters.front().tally;
  for (std::size_t i = 1; i < counters.size(); ++i) tally.mergeFrom(counters[i].tally);

  CensusFigures figures;
  figures.folder = folderShown(path);
  figures.entryCount = tally.entryCount();
  figures.foldersNotRead = walked.foldersNotRead;
  figures.keys =
      stats::keysByCount(tally, [&](std::string_view key) { return collation.sortKey(key); });
  for (const auto& row : figures.keys) figures.totalSizes += row.sizes;
  RecordedSlices pie;
  stats::addCensusSlices(figures.keys, figures.entryCount, pie);
  figures.slices = std::move(pie.slices);
  return figures;
}

}  // namespace tallyrix::report
