// SPDX-License-Identifier: MIT
// The program's own logic: on each change of the selected folder, point the file list
// at it, count its files by extension, and show the summary line and the pie slices.
// Nothing here catches: an error leaves the refresh, and what was shown stays.
#pragma once

#include "stats/extension_tally.h"
#include "stats/ports/file_list_operations.h"
#include "stats/ports/folder_path_source.h"
#include "stats/ports/lower_case.h"
#include "stats/ports/pie_series_operations.h"
#include "stats/ports/text_display.h"

namespace tallyrix::stats {

// Rebuilds the tally from the list, selecting each item in turn, so that the last item
// ends up selected.
void getfileext(stats::FileListOperations& list, ExtensionTally& tally,
                const LowerCasing& lowerCasing);

// Writes the summary line into the strip and replaces the pie's slices by one per key.
void drawgraph(const ExtensionTally& tally, stats::FileListOperations& list,
               stats::TextDisplay& summaryStrip, stats::PieSeriesOperations& pie);

// The steps of a folder refresh. The window takes them as its own methods; everything
// else that refreshes (the report, the tests, the benchmarks) through RefreshTargets.
class RefreshSteps {
 public:
  // Points the file list at the folder selected in the tree.
  virtual void applyPath() = 0;
  virtual void getfileext() = 0;
  virtual void drawgraph() = 0;

 protected:
  ~RefreshSteps() = default;
};

// The one folder refresh: applies the selected folder's path to the list, then counts and
// draws.
void refreshFolder(RefreshSteps& steps);

struct RefreshTargets {
  stats::FolderPathSource& tree;
  stats::FileListOperations& list;
  stats::TextDisplay& summaryStrip;
  stats::PieSeriesOperations& pie;
  ExtensionTally& tally;
  const LowerCasing& lowerCasing;
};

// The refresh with its steps on the ports given, as the window runs them on its controls.
void refreshFolder(const RefreshTargets& targets);

}  // namespace tallyrix::stats
