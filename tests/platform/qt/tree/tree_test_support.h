// What the folder tree's tests share: the tree wired to the real refresh, counting each
// one, and a hand that closes the message boxes the code under test opens.
#pragma once

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/file_list.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "stats/folder_statistics.h"
#include "stats/ports/pie_series_operations.h"
#include "stats/ports/text_display.h"
#include "tests/support/message_box_closer.h"

namespace tallyrix::testing {

using platform::Collation;
using platform::FileList;
using platform::TShellTreeView;
using stats::PieSeriesOperations;
using stats::SliceColour;
using stats::TextDisplay;

class RecordingStrip final : public TextDisplay {
 public:
  void setText(const std::string& newText) override { text = newText; }
  std::string text;
};

class RecordingPie final : public PieSeriesOperations {
 public:
  void clear() override { slices = 0; }
  void addSlice(double, std::string_view, SliceColour) override { ++slices; }
  int slices = 0;
};

// The tree's change event runs the folder refresh, as the window will wire it.
class CountedRefreshes {
 public:
  explicit CountedRefreshes(TShellTreeView& tree) : tree_(tree) {
    QObject::connect(&tree, &TShellTreeView::change, [this] {
      stats::refreshFolder({tree_, list, strip, pie, tally});
      ++count;
      lastItemCount = list.itemCount();
    });
    tree.setContentsChangedHandler([this] { list.markContentsStale(); });
  }

  FileList list{Collation::forUserLocale()};
  RecordingStrip strip;
  RecordingPie pie;
  stats::ExtensionTally tally;
  int count = 0;
  int lastItemCount = -1;

 private:
  TShellTreeView& tree_;
};

// The file list keeps the current directory on the folder it shows; a test's folders
// go away, so each test starts from one that stays.
inline void leaveTestFolders() {
  if (chdir("/") != 0) qFatal("cannot enter /");
}

}  // namespace tallyrix::testing
