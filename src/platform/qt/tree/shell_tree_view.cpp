// SPDX-License-Identifier: MIT
#include "platform/qt/tree/shell_tree_view.h"

#include <fcntl.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>

#include "platform/prepared_folder.h"
#include "platform/qt/common/qt_text.h"
#include "platform/qt/common/standard_error_box.h"
#include "platform/shell/folder_rename.h"
#include "platform/workers.h"

namespace tallyrix::platform {

namespace {

// Two seconds between looks at the folder, where inotify cannot tell all.
constexpr int periodicCheckMs = 2000;

// A folder ready within this time is shown as if at once; past it, the pointer says
// that something is under way (the user can still act).
constexpr int busyAfterMs = 200;

// The longest the window's construction waits for the first folder, so that it appears
// with its figures; past it, it appears and fills in when they arrive.
constexpr auto startUpWait = std::chrono::seconds(1);

// A duplicate of the inotify descriptor, for a worker that may outlive the tree.
SharedDescriptor duplicateOf(int fd) {
  if (fd < 0) return nullptr;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? nullptr : std::make_shared<const Descriptor>(copy);
}

int inMilliseconds(RefreshPacer::Clock::duration delay) {
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(delay).count());
}

}  // namespace

TShellTreeView::TShellTreeView(QWidget* parent)
    : QTreeView(parent),
      collation_(Collation::forUserLocale()),
      model_(collation_),
      prepared_(this, [this](Prepared prepared) { takePrepared(std::move(prepared)); }),
      ancestors_(this,
                 [this](AncestorFound found) {
                   runShowingErrors(this, [&] {
                     selectAncestor(found.generation, found.candidates, found.existing);
                   });
                 }),
      looks_(this, [this](FolderWatch::Look look) { takeLook(look); }),
      renames_(this,
               [this](Renamed renamed) { runShowingErrors(this, [&] { takeRenamed(renamed); }); }),
      searchReads_(this, [this](SearchRead read) {
        runShowingErrors(this, [&] { takeSearchRead(std::move(read)); });
      }) {
  setModel(&model_);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIndentation(19);
  setUniformRowHeights(true);
  // A node whose indentation alone passes the column's edge has no place in Qt's layout,
  // and the keyboard then jumps from it to the top of the tree (Qt 6.4, below level 17 in
  // 337 pixels). So the column, as wide as the view, grows with every folder opened deeper
  // than that, and deep nodes are reached by scrolling sideways.
  connect(this, &QTreeView::expanded, this, &TShellTreeView::makeRoomForChildrenOf);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  // No menu of any kind: not the view's, not the scroll bars', not a parent's.
  for (QWidget* part :
       {static_cast<QWidget*>(this), viewport(), static_cast<QWidget*>(verticalScrollBar()),
        static_cast<QWidget*>(horizontalScrollBar())}) {
    part->setContextMenuPolicy(Qt::PreventContextMenu);
  }

  model_.setRenameRequest([this](const QModelIndex& index, const QString& text) {
    // Renamed once the editor has closed, so that an error box does not fight it for
    // the focus.
    const QPersistentModelIndex edited(index);
    QMetaObject::invokeMethod(
        this,
        [this, edited, text] {
          if (edited.isValid()) runShowingErrors(this, [&] { renameFolder(edited, text); });
        },
        Qt::QueuedConnection);
  });

  connect(this, &QTreeView::expanded, this, &TShellTreeView::showFirstChildrenOf);
  // Children read on a worker arrive after the node was expanded.
  connect(&model_, &ShellTreeModel::childrenArrived, this, [this](const QModelIndex& index) {
    if (isExpanded(index)) showFirstChildrenOf(index);
  });

  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this,
          [this] { runShowingErrors(this, [this] { refreshSelectedFolder(); }); });
  busyTimer_.setSingleShot(true);
  busyTimer_.setInterval(busyAfterMs);
  connect(&busyTimer_, &QTimer::timeout, this, [this] { showBusy(true); });
  periodicCheckTimer_.setInterval(periodicCheckMs);
  connect(&periodicCheckTimer_, &QTimer::timeout, this,
          [this] { runShowingErrors(this, [this] { lookAtFolder(watch_.periodicLook()); }); });

  if (watch_.descriptor() >= 0) {
    watchNotifier_ = std::make_unique<QSocketNotifier>(watch_.descriptor(), QSocketNotifier::Read);
    connect(watchNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { runShowingErrors(this, [this] { lookAtFolder(watch_.takeEvents()); }); });
  }
  if (mountTable_.descriptor() >= 0) {
    // The mount table reports a change as an exceptional condition (POLLPRI).
    mountNotifier_ =
        std::make_unique<QSocketNotifier>(mountTable_.descriptor(), QSocketNotifier::Exception);
    connect(mountNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { runShowingErrors(this, [this] { followMountTable(); }); });
  }
}

TShellTreeView::~TShellTreeView() {
  // The view lets go of the model before the model goes; that empties the selection,
  // which is no change anyone should hear of, nor one to prepare (the file list may be
  // gone already).
  blockSignals(true);
  destroying_ = true;
  setModel(nullptr);
}

void TShellTreeView::createRoot() {
  if (model_.computer() != nullptr) return;
  model_.createComputer();
  const QModelIndex computer = model_.indexOf(model_.computer());
  expand(computer);
  selectNode(model_.computer());
  waitForChange(std::chrono::duration_cast<std::chrono::milliseconds>(startUpWait));
}

bool TShellTreeView::waitForChange(std::chrono::milliseconds limit) {
  return prepared_.takeUntil(std::chrono::steady_clock::now() + limit,
                             [this] { return !pending_.has_value(); });
}

std::string TShellTreeView::selectedFolderPath() { return selectedFolderPathOf(selectedNode_); }

bool TShellTreeView::selectFolder(const std::string& path, std::chrono::milliseconds wait) {
  if (model_.computer() == nullptr) return false;
  const std::uint64_t number = ++searches_;
  search_ = FolderSearch{number, path, {}};
  continueSearch();
  searchReads_.takeUntil(std::chrono::steady_clock::now() + wait,
                         [&] { return !search_ || search_->number != number; });
  return lastSearchFound_ == number;
}

// Goes down the nodes already read as far as they lead; the first that must be read
// (again) first is read on a worker, and the search goes on when it has arrived. The
// computer's drives come from the mount table, which never waits.
void TShellTreeView::continueSearch() {
  FolderSearch& search = *search_;
  ShellNode* unread = nullptr;
  ShellNode* node = findNodeForPath(*model_.computer(), search.path, [&](ShellNode& toRead) {
    if (toRead.kind() == ShellNodeKind::Computer) return model_.readChildrenOf(toRead);
    const std::string path = toRead.path();
    const bool readForThis =
        std::find(search.read.begin(), search.read.end(), path) != search.read.end();
    if (unread == nullptr && !readForThis) unread = &toRead;
  });
  if (node != nullptr) {
    lastSearchFound_ = search.number;
    search_.reset();
    for (ShellNode* above = node->parent(); above != nullptr; above = above->parent()) {
      expand(model_.indexOf(above));
    }
    selectNode(node);
    return;
  }
  if (unread == nullptr) {
    search_.reset();  // no node leads there
    return;
  }
  std::string path = unread->path();
  search.read.push_back(path);
  auto collation = std::make_shared<const Collation>(collation_.clone());
  workers::post(
      [send = searchReads_.sender(), number = search.number, path = std::move(path), collation] {
        FolderChildren children{{}, false};
        try {
          children = readFolderChildren(path, *collation);
        } catch (...) {
          // Out of memory: as a folder not read to its end, which keeps what it showed.
        }
        send({number, path, std::move(children)});
      });
}

void TShellTreeView::takeSearchRead(SearchRead read) {
  if (!search_ || read.search != search_->number || model_.computer() == nullptr) return;
  // The node read, unless it went meanwhile: then the search ends where it cannot go on.
  ShellNode* node = findNodeForPath(*model_.computer(), read.path, [](ShellNode&) {});
  if (node != nullptr) model_.setChildren(*node, std::move(read.children));
  continueSearch();
}

// As tree views usually do: an expanded node's first children come into view, as many
// as fit below it, the node itself staying in view.
void TShellTreeView::showFirstChildrenOf(const QModelIndex& index) {
  const int children = model_.rowCount(index);
  const int rowHeight = visualRect(index).height();
  if (children == 0 || rowHeight <= 0) return;
  const int fitting = std::max(1, viewport()->height() / rowHeight - 1);
  scrollTo(model_.index(std::min(children, fitting) - 1, 0, index));
  scrollTo(index);
}

void TShellTreeView::selectNode(const ShellNode* node) {
  const QModelIndex index = model_.indexOf(node);
  setCurrentIndex(index);
  scrollTo(index);
}

// Whatever moves the current node selects it, as a click does: the keyboard (with or
// without Ctrl), the type-ahead search, the tree itself.
QItemSelectionModel::SelectionFlags TShellTreeView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent*) const {
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void TShellTreeView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  if (destroying_) return;
  const QModelIndexList indexes = selectionModel()->selectedIndexes();
  ShellNode* node = indexes.isEmpty() ? nullptr : ShellTreeModel::nodeOf(indexes.front());
  if (node == selectedNode_) return;
  search_.reset();  // another selection overtakes a search still on its way
  selectedNode_ = node;
  model_.setSelectedNode(node);
  prepareSelectedFolder(Preparation::NewSelection);
}

// Hands the folder to a worker: watched before it is listed, so that no change in
// between is missed; read again where a change on disk asks for it.
void TShellTreeView::prepareSelectedFolder(Preparation kind) {
  const std::uint64_t generation = ++generation_;
  if (kind == Preparation::NewSelection) {
    pacer_.reset();
    refreshTimer_.stop();
    periodicCheckTimer_.stop();
    refreshAgain_ = false;
    watch_.stop();
  } else {
    markContentsStale();
  }
  pending_ = Pending{generation, kind};

  const ShellNode* node = selectedNode_;
  const bool fileSystemFolder = node != nullptr && node->kind() != ShellNodeKind::Computer;
  const std::string path = fileSystemFolder ? node->path() : std::string();
  std::optional<FolderWatch::Identity> identity;
  if (kind == Preparation::Refresh) identity = watch_.identity();
  const bool watchIt = fileSystemFolder && kind == Preparation::NewSelection;
  const bool rereadChildren =
      fileSystemFolder && node->childrenRead() &&
      (kind == Preparation::Refresh || std::exchange(rereadChildrenOfSelected_, false));
  rereadChildrenOfSelected_ = false;
  std::function<PreparedFolder()> listing;
  if (fileList_ != nullptr) listing = fileList_->preparation(selectedFolderPathOf(node));
  auto collation = std::make_shared<const Collation>(collation_.clone());
  SharedDescriptor inotify = watchIt ? duplicateOf(watch_.descriptor()) : nullptr;

  workers::post([send = prepared_.sender(), generation, path, identity, watchIt, rereadChildren,
                 listing = std::move(listing), collation, inotify] {
    Prepared prepared;
    prepared.generation = generation;
    try {
      if (identity) {
        const FolderWatch::Presence presence = FolderWatch::presenceOf(*identity);
        prepared.folderGone = presence == FolderWatch::Presence::Gone;
        prepared.folderReplaced = presence == FolderWatch::Presence::Replaced;
      }
      if (!prepared.folderGone && !prepared.folderReplaced) {
        if (watchIt) prepared.watch = FolderWatch::setUp(inotify ? inotify->fd() : -1, path);
        if (rereadChildren) prepared.children = readFolderChildren(path, *collation);
        if (listing) prepared.listing = listing();
      }
    } catch (...) {
      prepared.error = std::current_exception();
    }
    send(std::move(prepared));
  });
  busyTimer_.start();
}

void TShellTreeView::takePrepared(Prepared prepared) {
  if (!pending_ || prepared.generation != pending_->generation) {
    if (prepared.watch) discardWatch(*prepared.watch);
    return;  // overtaken by a later selection: never shown
  }
  pending_.reset();
  showBusy(false);
  runShowingErrors(this, [&] { showPrepared(prepared); });
  if (refreshAgain_ && !pending_) {
    refreshAgain_ = false;
    runShowingErrors(this, [this] { refreshSelectedFolder(); });
  }
}

void TShellTreeView::showPrepared(Prepared& prepared) {
  WatchNotice early;
  if (prepared.watch) {
    early = watch_.install(std::move(*prepared.watch));
    if (watch_.wantsPeriodicCheck()) periodicCheckTimer_.start();
  }
  for (const FolderWatch::Setup& overtaken : overtakenWatches_) watch_.discard(overtaken);
  overtakenWatches_.clear();
  if (prepared.error) std::rethrow_exception(prepared.error);
  if (prepared.folderGone) return giveWayToNearestExistingAncestor();
  if (prepared.folderReplaced) return reopenSelectedFolder();
  if (prepared.children && selectedNode_ != nullptr) {
    model_.setChildren(*selectedNode_, std::move(*prepared.children));
  }
  if (prepared.listing && fileList_ != nullptr) {
    // The list changed meanwhile (a file was selected in it): its apply would then read
    // the folder again here, on the window's thread. A worker reads it again instead, and
    // the change comes with that.
    if (!(prepared.listing->from == fileList_->state())) {
      return prepareSelectedFolder(Preparation::Refresh);
    }
    fileList_->offerPrepared(std::move(*prepared.listing));
  }
  emit change();
  if (early.contentsChanged) handleNotice(early);
}

// A later preparation may have been given the same watch (the same folder): only once
// it is installed can the overtaken one's watches be told apart from it.
void TShellTreeView::discardWatch(const FolderWatch::Setup& setup) {
  if (pending_) {
    overtakenWatches_.push_back(setup);
  } else {
    watch_.discard(setup);
  }
}

void TShellTreeView::showBusy(bool busy) {
  if (!busy) busyTimer_.stop();
  if (busy == showingBusy_) return;
  showingBusy_ = busy;
  if (busy) {
    window()->setCursor(Qt::BusyCursor);
  } else {
    window()->unsetCursor();
  }
}

void TShellTreeView::makeRoomForChildrenOf(const QModelIndex& index) {
  int childLevel = 0;  // the computer's children are at level 1
  for (QModelIndex above = index; above.isValid(); above = above.parent()) ++childLevel;
  const int needed =
      childLevel * indentation() + iconSize().width() + 20 * fontMetrics().averageCharWidth();
  if (needed > header()->minimumSectionSize()) header()->setMinimumSectionSize(needed);
}

// The current node is kept in sight sideways too, its own indentation included.
void TShellTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  if (!current.isValid()) return;
  const QRect item = visualRect(current);
  if (item.left() < 0 || item.right() > viewport()->width()) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + item.left() - indentation());
  }
}

void TShellTreeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return event->accept();
  QTreeView::mousePressEvent(event);
}

void TShellTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return event->accept();
  QTreeView::mouseReleaseEvent(event);
}

void TShellTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return event->accept();
  QTreeView::mouseDoubleClickEvent(event);
}

void TShellTreeView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void TShellTreeView::handleNotice(const WatchNotice& notice) {
  if (notice.folderGone) {
    giveWayToNearestExistingAncestor();
  } else if (notice.folderReplaced) {
    reopenSelectedFolder();
  } else if (notice.contentsChanged) {
    if (const auto delay = pacer_.changeSeen(RefreshPacer::Clock::now())) {
      refreshTimer_.start(inMilliseconds(*delay));
    }
  }
}

void TShellTreeView::markContentsStale() {
  if (fileList_ != nullptr) fileList_->markContentsStale();
}

// The preparation first checks that the folder is still there: the events may be the
// last the folder gave (a queue overflow, or a mount that died under it, says no more
// than that something happened).
void TShellTreeView::refreshSelectedFolder() {
  pacer_.refreshed(RefreshPacer::Clock::now());
  if (selectedNode_ == nullptr || selectedNode_->kind() == ShellNodeKind::Computer) return;
  if (pending_) {
    refreshAgain_ = true;
    return;
  }
  prepareSelectedFolder(Preparation::Refresh);
}

// The ancestors are looked up on a worker, nearest first; the tree selects the first
// that exists unless it has moved on meanwhile.
void TShellTreeView::giveWayToNearestExistingAncestor() {
  if (selectedNode_ == nullptr) return;
  const std::vector<ShellNode*> ancestors =
      ancestorsOnDrives(*selectedNode_, currentDrives(collation_));
  std::vector<QPersistentModelIndex> candidates;
  std::vector<std::string> paths;
  for (ShellNode* ancestor : ancestors) {
    candidates.emplace_back(model_.indexOf(ancestor));
    paths.push_back(ancestor->path());
  }
  workers::post([send = ancestors_.sender(), generation = generation_,
                 candidates = std::move(candidates), paths = std::move(paths)]() mutable {
    std::size_t existing = 0;
    while (existing < paths.size() && !isExistingFolder(paths[existing])) ++existing;
    // Moved, not copied: a persistent index must not be let go of on a worker, where the
    // last one to go would unregister itself from the model behind the window's back.
    send({generation, std::move(candidates), existing});
  });
}

void TShellTreeView::selectAncestor(std::uint64_t generation,
                                    const std::vector<QPersistentModelIndex>& candidates,
                                    std::size_t existing) {
  if (generation != generation_ || selectedNode_ == nullptr || model_.computer() == nullptr) return;
  ShellNode* ancestor = existing < candidates.size() && candidates[existing].isValid()
                            ? ShellTreeModel::nodeOf(candidates[existing])
                            : model_.computer();
  markContentsStale();
  rereadChildrenOfSelected_ =
      ancestor->kind() != ShellNodeKind::Computer && ancestor->childrenRead();
  selectNode(ancestor);
  // Now that nothing below it is selected, the ancestor loses the folders that went.
  model_.setChildren(*model_.computer(), driveChildren(currentDrives(collation_)));
}

void TShellTreeView::followMountTable() {
  const std::vector<Drive> drives = drivesFromMountInfo(mountTable_.readText(), collation_);
  ShellNode* computer = model_.computer();
  if (computer == nullptr) return;
  if (selectedNode_ != nullptr && selectedNode_->drive() != nullptr) {
    const ShellNode* drive = selectedNode_->drive();
    const bool stays = std::any_of(drives.begin(), drives.end(), [&](const Drive& current) {
      return current.mountPoint == drive->name() && current.kind == drive->driveKind();
    });
    if (!stays) {
      markContentsStale();
      selectNode(computer);
    } else {
      // A mount below the drive went (detached lazily, no event reaches the folder), or
      // one came over the folder. The selected node's drive stays among the drives.
      model_.setChildren(*computer, driveChildren(drives));
      return lookAtFolder(watch_.stillThereLook());
    }
  }
  model_.setChildren(*computer, driveChildren(drives));
}

// A look that needs no look-up is told at once; the others go to a worker, one at a
// time for each watch (a later one waits for it, merged with any other waiting).
void TShellTreeView::lookAtFolder(const FolderWatch::LookRequest& request) {
  if (!request.needsLook()) return handleNotice(watch_.takeLook({request}));
  if (lookOnItsWay_ == request.watchNumber) {
    if (nextLook_) {
      nextLook_->merge(request);
    } else {
      nextLook_ = request;
    }
    return;
  }
  lookOnItsWay_ = request.watchNumber;
  nextLook_.reset();
  workers::post([send = looks_.sender(), request] { send(FolderWatch::look(request)); });
}

void TShellTreeView::takeLook(const FolderWatch::Look& look) {
  if (lookOnItsWay_ == look.request.watchNumber) lookOnItsWay_.reset();
  runShowingErrors(this, [&] { handleNotice(watch_.takeLook(look)); });
  if (nextLook_ && !lookOnItsWay_) {
    const FolderWatch::LookRequest next = *nextLook_;
    nextLook_.reset();
    runShowingErrors(this, [&] { lookAtFolder(next); });
  }
}

// The selected path names another folder now (mounted over, or uncovered by an unmount):
// the user still means the path, so it is watched, listed and its subfolders read again
// there, as for a new selection.
void TShellTreeView::reopenSelectedFolder() {
  markContentsStale();
  rereadChildrenOfSelected_ = true;
  prepareSelectedFolder(Preparation::NewSelection);
}

// The folder is renamed on a worker (its file system may wait); the tree follows, or the
// error box tells why not, when the answer comes.
void TShellTreeView::renameFolder(const QModelIndex& index, const QString& newText) {
  ShellNode* node = ShellTreeModel::nodeOf(index);
  if (newText == qStringFromUtf8(node->name())) {
    return;  // confirmed unchanged, which also keeps a name that is not valid UTF-8
  }
  const QByteArray bytes = newText.toUtf8();
  std::string newName(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const std::uint64_t ticket = ++lastRenameTicket_;
  renaming_.emplace(ticket, QPersistentModelIndex(index));
  workers::post(
      [send = renames_.sender(), ticket, oldPath = node->path(), newName = std::move(newName)] {
        Renamed renamed{ticket, oldPath, newName, nullptr};
        try {
          renameFolderInPlace(oldPath, newName);
        } catch (...) {
          renamed.error = std::current_exception();
        }
        send(std::move(renamed));
      });
}

void TShellTreeView::takeRenamed(const Renamed& renamed) {
  const auto found = renaming_.find(renamed.ticket);
  if (found == renaming_.end()) return;
  const QPersistentModelIndex index = found->second;
  renaming_.erase(found);
  if (renamed.error) std::rethrow_exception(renamed.error);
  ShellNode* node = index.isValid() ? ShellTreeModel::nodeOf(index) : nullptr;
  // Gone from the tree, or moved with a folder above it, meanwhile: the next read of its
  // parent shows it as it is.
  if (node == nullptr || node->path() != renamed.oldPath) return;
  const bool selectionMoved = selectedNode_ != nullptr && selectedNode_->isAtOrUnder(node);
  model_.renameNode(*node, renamed.newName);
  // The name may sort it far from where it was: it stays in view.
  scrollTo(model_.indexOf(node));
  if (selectionMoved) {
    // The selected folder has a new path: watch it there and show it under its new name.
    prepareSelectedFolder(Preparation::NewSelection);
  }
}

}  // namespace tallyrix::platform
