#include "platform/qt/tree/shell_tree_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>

#include "platform/qt/common/qt_text.h"
#include "platform/qt/common/standard_error_box.h"
#include "platform/shell/folder_rename.h"

namespace tallyrix::platform {

namespace {

// Two seconds between looks at the folder, where inotify cannot tell all.
constexpr int periodicCheckMs = 2000;

int inMilliseconds(RefreshPacer::Clock::duration delay) {
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(delay).count());
}

}  // namespace

TShellTreeView::TShellTreeView(QWidget* parent)
    : QTreeView(parent), collation_(Collation::forUserLocale()), model_(collation_) {
  setModel(&model_);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIndentation(19);
  setUniformRowHeights(true);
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

  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this,
          [this] { runShowingErrors(this, [this] { refreshSelectedFolder(); }); });
  periodicCheckTimer_.setInterval(periodicCheckMs);
  connect(&periodicCheckTimer_, &QTimer::timeout, this,
          [this] { runShowingErrors(this, [this] { handleNotice(watch_.checkNow()); }); });

  if (watch_.descriptor() >= 0) {
    watchNotifier_ = std::make_unique<QSocketNotifier>(watch_.descriptor(), QSocketNotifier::Read);
    connect(watchNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { runShowingErrors(this, [this] { handleNotice(watch_.readEvents()); }); });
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
  // which is no change anyone should hear of.
  blockSignals(true);
  setModel(nullptr);
}

void TShellTreeView::createRoot() {
  if (model_.computer() != nullptr) return;
  model_.createComputer();
  const QModelIndex computer = model_.indexOf(model_.computer());
  expand(computer);
  selectNode(model_.computer());
}

std::string TShellTreeView::selectedFolderPath() { return selectedFolderPathOf(selectedNode_); }

bool TShellTreeView::selectFolder(const std::string& path) {
  if (model_.computer() == nullptr) return false;
  ShellNode* node = findNodeForPath(*model_.computer(), path,
                                    [this](ShellNode& unread) { model_.readChildrenOf(unread); });
  if (node == nullptr) return false;
  for (ShellNode* above = node->parent(); above != nullptr; above = above->parent()) {
    expand(model_.indexOf(above));
  }
  selectNode(node);
  return true;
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
  const QModelIndexList indexes = selectionModel()->selectedIndexes();
  ShellNode* node = indexes.isEmpty() ? nullptr : ShellTreeModel::nodeOf(indexes.front());
  if (node == selectedNode_) return;
  selectedNode_ = node;
  model_.setSelectedNode(node);
  // Watched before the handler lists it, so that no change in between is missed.
  watchSelectedFolder();
  emit change();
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

void TShellTreeView::watchSelectedFolder() {
  pacer_.reset();
  refreshTimer_.stop();
  periodicCheckTimer_.stop();
  if (selectedNode_ == nullptr || selectedNode_->kind() == ShellNodeKind::Computer) {
    watch_.stop();
    return;
  }
  watch_.watch(selectedNode_->path());
  if (watch_.wantsPeriodicCheck()) periodicCheckTimer_.start();
}

void TShellTreeView::handleNotice(const WatchNotice& notice) {
  if (notice.folderGone) {
    giveWayToNearestExistingAncestor();
  } else if (notice.contentsChanged) {
    if (const auto delay = pacer_.changeSeen(RefreshPacer::Clock::now())) {
      refreshTimer_.start(inMilliseconds(*delay));
    }
  }
}

void TShellTreeView::announceContentsChanged() {
  if (contentsChangedHandler_) contentsChangedHandler_();
}

void TShellTreeView::refreshSelectedFolder() {
  pacer_.refreshed(RefreshPacer::Clock::now());
  if (selectedNode_ == nullptr || selectedNode_->kind() == ShellNodeKind::Computer) return;
  // The events may be the last the folder gave: a queue overflow, or a mount that died
  // under it (ENOTCONN, EIO), says no more than that something happened.
  if (watch_.checkStillThere().folderGone) return giveWayToNearestExistingAncestor();
  if (selectedNode_->childrenRead()) model_.readChildrenOf(*selectedNode_);
  announceContentsChanged();
  emit change();
}

void TShellTreeView::giveWayToNearestExistingAncestor() {
  if (selectedNode_ == nullptr) return;
  const std::vector<Drive> drives = currentDrives(collation_);
  ShellNode* ancestor = nearestExistingAncestor(*selectedNode_, drives);
  announceContentsChanged();
  selectNode(ancestor);
  // Now that nothing below it is selected, the ancestor loses the folders that went.
  model_.setChildren(*model_.computer(), driveChildren(drives));
  if (ancestor->kind() != ShellNodeKind::Computer && ancestor->childrenRead()) {
    model_.readChildrenOf(*ancestor);
  }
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
      announceContentsChanged();
      selectNode(computer);
    } else if (watch_.checkStillThere().folderGone) {
      // A mount below the drive went: detached lazily, no event reaches the folder.
      return giveWayToNearestExistingAncestor();
    }
  }
  model_.setChildren(*computer, driveChildren(drives));
}

void TShellTreeView::renameFolder(const QModelIndex& index, const QString& newText) {
  ShellNode* node = ShellTreeModel::nodeOf(index);
  const std::string& oldName = node->name();
  if (newText == qStringFromUtf8(oldName)) {
    return;  // confirmed unchanged, which also keeps a name that is not valid UTF-8
  }
  const QByteArray bytes = newText.toUtf8();
  std::string newName(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  renameFolderInPlace(node->path(), newName);
  const bool selectionMoved = selectedNode_ != nullptr && selectedNode_->isAtOrUnder(node);
  model_.renameNode(*node, std::move(newName));
  if (selectionMoved) {
    // The selected folder has a new path: watch it there and show it under its new name.
    watchSelectedFolder();
    emit change();
  }
}

}  // namespace tallyrix::platform
