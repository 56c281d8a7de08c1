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

#include "file_list.h"
#include "folder_statistics.h"
#include "pie_series_operations.h"
#include "shell_tree_view.h"
#include "text_display.h"

namespace tallyrix::platform::testing {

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

struct ShownMessageBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QAbstractButton*>::size_type buttonCount = 0;
};

// Watches for modal message boxes while it lives, notes what each showed and closes it
// with its OK button.
class MessageBoxCloser {
 public:
  MessageBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown.push_back({box->windowTitle(), box->text(), box->icon(), box->buttons().size()});
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
      } else {
        box->reject();
      }
    });
    timer_.start(10);
  }

  std::vector<ShownMessageBox> shown;

 private:
  QTimer timer_;
};

// The file list keeps the current directory on the folder it shows; a test's folders
// go away, so each test starts from one that stays.
inline void leaveTestFolders() {
  if (chdir("/") != 0) qFatal("cannot enter /");
}

inline QString qs(const std::string& bytes) { return QString::fromUtf8(bytes.c_str()); }

}  // namespace tallyrix::platform::testing
