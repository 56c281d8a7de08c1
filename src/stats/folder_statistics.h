// The program's own logic: on each change of the selected folder, point the file list
// at it, count its files by extension, and show the summary line and the pie slices.
// Nothing here catches: an error leaves the refresh, and what was shown stays.
#pragma once

#include "extension_tally.h"
#include "file_list_operations.h"
#include "folder_path_source.h"
#include "pie_series_operations.h"
#include "text_display.h"

namespace tallyrix::stats {

// Rebuilds the tally from the list, selecting each item in turn, so that the last item
// ends up selected.
void getfileext(platform::FileListOperations& list, ExtensionTally& tally);

// Writes the summary line into the strip and replaces the pie's slices by one per key.
void drawgraph(const ExtensionTally& tally, platform::FileListOperations& list,
               platform::TextDisplay& summaryStrip, platform::PieSeriesOperations& pie);

struct RefreshTargets {
  platform::FolderPathSource& tree;
  platform::FileListOperations& list;
  platform::TextDisplay& summaryStrip;
  platform::PieSeriesOperations& pie;
  ExtensionTally& tally;
};

// Applies the tree's selected folder path to the list, then counts and draws.
void refreshFolder(const RefreshTargets& targets);

}  // namespace tallyrix::stats
