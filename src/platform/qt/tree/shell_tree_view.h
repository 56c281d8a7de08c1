// SPDX-License-Identifier: MIT
// The folder tree: the computer with its drives and folders, one node selected at a
// time. The selection moves at once; the selected folder's controller then has the folder
// prepared on a worker (watched, and read, keyed and sorted for the file list), and
// `change` is raised on the window's thread when it is ready, for the latest selection
// only; so is a change on disk inside the selected folder (the auto-refresh). The view
// turns Qt's signals into the controller's events and its commands into Qt calls, and
// keeps the model with its lazily read nodes.
#pragma once

#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/filelist/file_list.h"
#include "platform/qt/tree/shell_tree_model.h"
#include "platform/qt/tree/worker_job_runner.h"
#include "platform/shell/selected_folder_controller.h"
#include "platform/text/collation.h"
#include "stats/ports/folder_path_source.h"

class QSocketNotifier;

namespace tallyrix::platform {

class TShellTreeView : public QTreeView,
                       public stats::FolderPathSource,
                       private SelectedFolderCommands {
  Q_OBJECT

 public:
  explicit TShellTreeView(QWidget* parent = nullptr);
  ~TShellTreeView() override;

  // Creates the computer node, expands and selects it: the first `change`, which it waits
  // for, a second at most (past that, `change` comes when the folder is ready). Once only.
  void createRoot();

  std::string selectedFolderPath() override;

  // Expands the nodes down to the folder at `path` and selects it, the nodes on the way
  // read on workers. Waits up to `wait` for those reads, doing nothing else (as
  // waitForChange does), and returns whether the folder was selected within it: false
  // where no node leads there (the selection then stays) or the wait ran out (the folder
  // is then selected when the reads arrive, unless another selection came first).
  bool selectFolder(const std::string& path,
                    std::chrono::milliseconds wait = std::chrono::minutes(1));

  // The file list that shows the selected folder: each `change` comes with its folder
  // prepared for it, and a change on disk has it read the folder again. Null for none.
  void setFileList(FileList* list) { controller_.setFileList(list); }

  // Whether a `change` is on its way: the selected folder is still being prepared.
  bool preparing() const { return controller_.preparing(); }

  // Waits, doing nothing else, until the selected folder is ready and its `change` has
  // been raised, or `limit` has passed. Whether it was raised.
  bool waitForChange(std::chrono::milliseconds limit);

  // How the selected folder is watched: inotify, its modification time, or not at all.
  WatchMode watchMode() const { return controller_.watchMode(); }

 signals:
  void change();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  ShellNode* computer() override { return model_.computer(); }
  void selectNode(ShellNode& node) override;
  void expandDownTo(ShellNode& node) override;
  void setChildren(ShellNode& node, FolderChildren children) override;
  void renameNode(ShellNode& node, std::string newName) override;
  void raiseChange() override { emit change(); }
  void showBusy(bool busy) override;
  void showError(std::exception_ptr error) override;
  void wakeAt(std::optional<TimeSource::Clock::time_point> when) override;

  void showFirstChildrenOf(const QModelIndex& index);
  void makeRoomForChildrenOf(const QModelIndex& index);
  void renameFolder(const QModelIndex& index, const QString& newText);

  Collation collation_;
  ShellTreeModel model_;
  SteadyTime time_;
  WorkerJobRunner jobs_;
  SelectedFolderController controller_;
  std::unique_ptr<QSocketNotifier> watchNotifier_;
  std::unique_ptr<QSocketNotifier> mountNotifier_;
  QTimer wakeTimer_;
  bool destroying_ = false;
};

}  // namespace tallyrix::platform
