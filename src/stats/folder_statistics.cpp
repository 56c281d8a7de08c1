// SPDX-License-Identifier: MIT
#include "stats/folder_statistics.h"

#include <string>

#include "stats/pie_slice.h"
#include "stats/summary_texts.h"

namespace tallyrix::stats {

void getfileext(stats::FileListOperations& list, ExtensionTally& tally,
                const LowerCasing& lowerCasing) {
  tally.clear();
  const int count = list.itemCount();
  std::string key;
  for (int i = 0; i < count; ++i) {
    list.selectItem(i);
    key.clear();
    lowerCasing.appendLowerCase(extensionOf(list.selectedFullPath()), key);
    tally.count(key);
  }
}

void drawgraph(const ExtensionTally& tally, stats::FileListOperations& list,
               stats::TextDisplay& summaryStrip, stats::PieSeriesOperations& pie) {
  pie.clear();
  summaryStrip.setText(summaryLine(list.currentFolder(), list.itemCount(),
                                   static_cast<std::int64_t>(tally.filecounts.size())));
  if (tally.fileexts.empty()) return;

  for (std::size_t i = 0; i < tally.size(); ++i) {
    const std::int32_t count = tally.filecounts[i];
    const PieSlice slice = pieSlice(tally.fileexts[i], count, list.itemCount(), i);
    pie.addSlice(static_cast<double>(count), slice.label, slice.colour);
  }
}

void refreshFolder(RefreshSteps& steps) {
  steps.applyPath();
  steps.getfileext();
  steps.drawgraph();
}

namespace {

class TargetSteps final : public RefreshSteps {
 public:
  explicit TargetSteps(const RefreshTargets& targets) : targets_(targets) {}
  void applyPath() override { targets_.list.applyPath(targets_.tree.selectedFolderPath()); }
  void getfileext() override {
    stats::getfileext(targets_.list, targets_.tally, targets_.lowerCasing);
  }
  void drawgraph() override {
    stats::drawgraph(targets_.tally, targets_.list, targets_.summaryStrip, targets_.pie);
  }

 private:
  const RefreshTargets& targets_;
};

}  // namespace

void refreshFolder(const RefreshTargets& targets) {
  TargetSteps steps(targets);
  refreshFolder(steps);
}

}  // namespace tallyrix::stats
