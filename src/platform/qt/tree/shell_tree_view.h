// SPDX-License-Identifier: MIT
// The folder tree: the computer with its drives and folders, one node selected at a
// time. The selection moves at once; the newly selected folder is then prepared on a
// worker (watched, and read, keyed and sorted for the file list), and `change` is raised
// on the window's thread when it is ready, for the latest selection only. So is a change
// on disk inside the selected folder (the auto-refresh). Nothing here waits on a file
// system on the window's thread.
#pragma once

#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/collation.h"
#include "platform/file_list.h"
#include "platform/qt/common/worker_results.h"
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
  void setFileList(FileList* list) { fileList_ = list; }

  // Whether a `change` is on its way: the selected folder is still being prepared.
  bool preparing() const { return pending_.has_value(); }

  // Waits, doing nothing else, until the selected folder is ready and its `change` has
  // been raised, or `limit` has passed. Whether it was raised.
  bool waitForChange(std::chrono::milliseconds limit);

  // How the selected folder is watched: inotify, its modification time, or not at all.
  WatchMode watchMode() const { return watch_.mode(); }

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
  // What a worker found out for one preparation.
  struct Prepared {
    std::uint64_t generation = 0;
    std::optional<FolderWatch::Setup> watch;  // for a newly selected folder
    bool folderGone = false;                  // a refresh found the folder gone
    bool folderReplaced = false;              // ... or another one under its path
    std::optional<FolderChildren> children;   // the selected node's, read again
    std::optional<PreparedFolder> listing;
    std::exception_ptr error;
  };
  enum class Preparation { NewSelection, Refresh };
  struct Pending {
    std::uint64_t generation;
    Preparation kind;
  };

  void selectNode(const ShellNode* node);
  void prepareSelectedFolder(Preparation kind);
  void takePrepared(Prepared prepared);
  void showPrepared(Prepared& prepared);
  void discardWatch(const FolderWatch::Setup& setup);
  void showBusy(bool busy);
  void showFirstChildrenOf(const QModelIndex& index);
  void handleNotice(const WatchNotice& notice);
  void refreshSelectedFolder();
  void reopenSelectedFolder();
  void makeRoomForChildrenOf(const QModelIndex& index);
  void giveWayToNearestExistingAncestor();
  void selectAncestor(std::uint64_t generation,
                      const std::vector<QPersistentModelIndex>& candidates, std::size_t existing);
  void followMountTable();
  void lookAtFolder(const FolderWatch::LookRequest& request);
  void takeLook(const FolderWatch::Look& look);
  void renameFolder(const QModelIndex& index, const QString& newText);
  struct Renamed;
  void takeRenamed(const Renamed& renamed);
  void continueSearch();
  struct SearchRead;
  void takeSearchRead(SearchRead read);
  void markContentsStale();

  Collation collation_;
  ShellTreeModel model_;
  FolderWatch watch_;
  RefreshPacer pacer_;
  MountTableFile mountTable_;
  std::unique_ptr<QSocketNotifier> watchNotifier_;
  std::unique_ptr<QSocketNotifier> mountNotifier_;
  QTimer refreshTimer_;
  QTimer periodicCheckTimer_;
  QTimer busyTimer_;
  bool showingBusy_ = false;
  bool destroying_ = false;
  ShellNode* selectedNode_ = nullptr;
  FileList* fileList_ = nullptr;
  // Counts the preparations: a result is shown only if it is of the latest.
  std::uint64_t generation_ = 0;
  std::optional<Pending> pending_;
  // A refresh asked for while one is being prepared follows it, rather than overtaking
  // it: changes that keep coming would otherwise never let one be shown.
  bool refreshAgain_ = false;
  // The children of the newly selected node are read again with its preparation.
  bool rereadChildrenOfSelected_ = false;
  // Watches set up by preparations overtaken while a later one was on its way: removed
  // once that one is installed, since it may have been given the same watch.
  std::vector<FolderWatch::Setup> overtakenWatches_;
  WorkerResults<Prepared> prepared_;
  struct AncestorFound {
    std::uint64_t generation;
    std::vector<QPersistentModelIndex> candidates;
    std::size_t existing;
  };
  WorkerResults<AncestorFound> ancestors_;

  // The look at the watched folder on its way, by the watch it is for, and the one that
  // follows it: one at a time, so that a folder whose look hangs costs one worker.
  std::optional<std::uint64_t> lookOnItsWay_;
  std::optional<FolderWatch::LookRequest> nextLook_;
  WorkerResults<FolderWatch::Look> looks_;

  // Renames on their way, by ticket: the node is found again when the answer comes.
  struct Renamed {
    std::uint64_t ticket;
    std::string oldPath;
    std::string newName;
    std::exception_ptr error;
  };
  std::uint64_t lastRenameTicket_ = 0;
  std::unordered_map<std::uint64_t, QPersistentModelIndex> renaming_;
  WorkerResults<Renamed> renames_;

  // The path selectFolder is finding, with the folders read for it on the way.
  struct FolderSearch {
    std::uint64_t number;
    std::string path;
    std::vector<std::string> read;
  };
  struct SearchRead {
    std::uint64_t search;
    std::string path;
    FolderChildren children;
  };
  std::optional<FolderSearch> search_;
  std::uint64_t searches_ = 0;
  std::uint64_t lastSearchFound_ = 0;
  WorkerResults<SearchRead> searchReads_;
};

}  // namespace tallyrix::platform
