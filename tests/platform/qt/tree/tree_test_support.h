// What the folder tree's tests share: the tree wired to the real refresh, counting each
// one.
#pragma once

#include <unistd.h>

#include <QObject>

#include "platform/file_list.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "stats/folder_statistics.h"
#include "tests/support/recording_ports.h"

namespace tallyrix::testing {

// The tree's change event runs the folder refresh, as the window will wire it.
class CountedRefreshes {
 public:
  explicit CountedRefreshes(platform::TShellTreeView& tree) : tree_(tree) {
    QObject::connect(&tree, &platform::TShellTreeView::change, [this] {
      stats::refreshFolder({tree_, list, strip, pie, tally});
      ++count;
      lastItemCount = list.itemCount();
    });
    tree.setContentsChangedHandler([this] { list.markContentsStale(); });
  }

  platform::FileList list{platform::Collation::forUserLocale()};
  RecordingStrip strip;
  RecordingPie pie;
  stats::ExtensionTally tally;
  int count = 0;
  int lastItemCount = -1;

 private:
  platform::TShellTreeView& tree_;
};

// The file list keeps the current directory on the folder it shows; a test's folders
// go away, so each test starts from one that stays.
inline void leaveTestFolders() {
  if (chdir("/") != 0) qFatal("cannot enter /");
}

}  // namespace tallyrix::testing
