// The program's own logic: on each change of the selected folder, point the file list
// at it, count its files by extension, and show the summary line and the pie slices.
// Nothing here catches: an error leaves the refresh, and what was shown stays.
#pragma once

#include "stats/extension_tally.h"
#include "stats/ports/file_list_operations.h"
#include "stats/ports/folder_path_source.h"
#include "stats/ports/pie_series_operations.h"
#include "stats/ports/text_display.h"

namespace tallyrix::stats {

// Rebuilds the tally from the list, selecting each item in turn, so that the last item
// ends up selected.
void getfileext(stats::FileListOperations& list, ExtensionTally& tally);

// Writes the summary line into the strip and replaces the pie's slices by one per key.
void drawgraph(const ExtensionTally& tally, stats::FileListOperations& list,
               stats::TextDisplay& summaryStrip, stats::PieSeriesOperations& pie);

struct RefreshTargets {
  stats::FolderPathSource& tree;
  stats::FileListOperations& list;
  stats::TextDisplay& summaryStrip;
  stats::PieSeriesOperations& pie;
  ExtensionTally& tally;
};

// Applies the tree's selected folder path to the list, then counts and draws.
void refreshFolder(const RefreshTargets& targets);

}  // namespace tallyrix::stats
