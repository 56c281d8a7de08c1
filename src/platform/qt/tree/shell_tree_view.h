// SPDX-License-Identifier: MIT
// The folder tree: the computer with its drives and folders, one node selected at a
// time. Every change of the selected node raises `change` at once, on the window's
// thread; so does a change on disk inside the selected folder (the auto-refresh).
#pragma once

#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>

#include "platform/collation.h"
#include "platform/qt/tree/shell_tree_model.h"
#include "platform/shell/folder_watch.h"
#include "platform/shell/mount_table_file.h"
#include "platform/shell/refresh_pacer.h"
#include "stats/ports/folder_path_source.h"

class QSocketNotifier;

namespace tallyrix::platform {

class TShellTreeView : public QTreeView, public stats::FolderPathSource {
  Q_OBJECT

 public:
  explicit TShellTreeView(QWidget* parent = nullptr);
  ~TShellTreeView() override;

  // Creates the computer node, expands and selects it: the first `change`. Once only.
  void createRoot();

  std::string selectedFolderPath() override;

  // Expands the nodes down to the folder at `path` and selects it; false where no node
  // leads there (the selection then stays).
  bool selectFolder(const std::string& path);

  // Called just before a `change` that a change on disk raises, so that whoever shows
  // the folder's contents reads them again rather than keeping what it read before.
  void setContentsChangedHandler(std::function<void()> handler) {
    contentsChangedHandler_ = std::move(handler);
  }

  // How the selected folder is watched: inotify, its modification time, or not at all.
  WatchMode watchMode() const { return watch_.mode(); }

 signals:
  void change();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void selectNode(const ShellNode* node);
  void showFirstChildrenOf(const QModelIndex& index);
  void watchSelectedFolder();
  void handleNotice(const WatchNotice& notice);
  void refreshSelectedFolder();
  void giveWayToNearestExistingAncestor();
  void followMountTable();
  void renameFolder(const QModelIndex& index, const QString& newText);
  void announceContentsChanged();

  Collation collation_;
  ShellTreeModel model_;
  FolderWatch watch_;
  RefreshPacer pacer_;
  MountTableFile mountTable_;
  std::unique_ptr<QSocketNotifier> watchNotifier_;
  std::unique_ptr<QSocketNotifier> mountNotifier_;
  QTimer refreshTimer_;
  QTimer periodicCheckTimer_;
  ShellNode* selectedNode_ = nullptr;
  std::function<void()> contentsChangedHandler_;
};

}  // namespace tallyrix::platform
