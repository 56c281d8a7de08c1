// SPDX-License-Identifier: MIT
// What the folder tree's tests share: the tree wired to the real refresh, counting each
// one.
#pragma once

#include <unistd.h>

#include <QObject>
#include <chrono>

#include "platform/filelist/file_list.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "platform/text/utf8_lower_casing.h"
#include "stats/folder_statistics.h"
#include "tests/support/recording_ports.h"
#include "tests/support/wait_until.h"

namespace tallyrix::testing {

// The tree's change event runs the folder refresh, as the window will wire it.
class CountedRefreshes {
 public:
  explicit CountedRefreshes(platform::TShellTreeView& tree) : tree_(tree) {
    QObject::connect(&tree, &platform::TShellTreeView::change, [this] {
      stats::refreshFolder({tree_, list, strip, pie, tally, platform::utf8LowerCasing()});
      ++count;
      lastItemCount = list.itemCount();
    });
    tree.setFileList(&list);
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

// The tree prepares a newly selected folder on a worker and raises its change when it is
// ready: a test that selects waits for it.
inline bool settled(platform::TShellTreeView& tree) {
  return tree.waitForChange(std::chrono::seconds(30));
}

// Expands a node and waits until its children, read on a worker, are shown in place of
// the "…" row. No row at all does not tell: the read may not have begun.
inline bool expandedAndRead(platform::TShellTreeView& tree, const QModelIndex& index) {
  tree.expand(index);
  return waitUntil([&] {
    const platform::ShellNode* node = platform::ShellTreeModel::nodeOf(index);
    const QModelIndex first = tree.model()->index(0, 0, index);
    return node != nullptr && node->childrenRead() &&
           (!first.isValid() || first.flags() != Qt::NoItemFlags);
  });
}

}  // namespace tallyrix::testing
