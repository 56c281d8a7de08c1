// SPDX-License-Identifier: MIT
#include "platform/qt/tree/shell_tree_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>

#include "platform/qt/errors/standard_error_box.h"
#include "platform/qt/text/qt_text.h"

namespace tallyrix::platform {

namespace {

// The longest the window's construction waits for the first folder, so that it appears
// with its figures; past it, it appears and fills in when they arrive.
constexpr auto startUpWait = std::chrono::seconds(1);

}  // namespace

TShellTreeView::TShellTreeView(QWidget* parent)
    : QTreeView(parent),
      collation_(Collation::forUserLocale()),
      model_(collation_),
      jobs_(this),
      controller_(*this, jobs_, time_, collation_) {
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
          if (edited.isValid()) renameFolder(edited, text);
        },
        Qt::QueuedConnection);
  });

  connect(this, &QTreeView::expanded, this, &TShellTreeView::showFirstChildrenOf);
  // Children read on a worker arrive after the node was expanded.
  connect(&model_, &ShellTreeModel::childrenArrived, this, [this](const QModelIndex& index) {
    if (isExpanded(index)) showFirstChildrenOf(index);
  });

  wakeTimer_.setSingleShot(true);
  wakeTimer_.setTimerType(Qt::PreciseTimer);
  connect(&wakeTimer_, &QTimer::timeout, this, [this] { controller_.timeReached(); });
  if (controller_.watchDescriptor() >= 0) {
    watchNotifier_ =
        std::make_unique<QSocketNotifier>(controller_.watchDescriptor(), QSocketNotifier::Read);
    connect(watchNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { controller_.noticesArrived(); });
  }
  if (controller_.mountTableDescriptor() >= 0) {
    // The mount table reports a change as an exceptional condition (POLLPRI).
    mountNotifier_ = std::make_unique<QSocketNotifier>(controller_.mountTableDescriptor(),
                                                       QSocketNotifier::Exception);
    connect(mountNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { controller_.mountTableChanged(); });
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
  expand(model_.indexOf(model_.computer()));
  selectNode(*model_.computer());
  waitForChange(std::chrono::duration_cast<std::chrono::milliseconds>(startUpWait));
}

bool TShellTreeView::waitForChange(std::chrono::milliseconds limit) {
  return jobs_.takeUntil(std::chrono::steady_clock::now() + limit,
                         [this] { return !controller_.preparing(); });
}

std::string TShellTreeView::selectedFolderPath() { return controller_.selectedFolderPath(); }

bool TShellTreeView::selectFolder(const std::string& path, std::chrono::milliseconds wait) {
  if (model_.computer() == nullptr) return false;
  const LatestRequest::Number search = controller_.findFolder(path);
  jobs_.takeUntil(std::chrono::steady_clock::now() + wait,
                  [&] { return controller_.searchEnded(search); });
  return controller_.found(search);
}

void TShellTreeView::selectNode(ShellNode& node) {
  const QModelIndex index = model_.indexOf(&node);
  setCurrentIndex(index);
  scrollTo(index);
}

void TShellTreeView::expandDownTo(ShellNode& node) {
  for (ShellNode* above = node.parent(); above != nullptr; above = above->parent()) {
    expand(model_.indexOf(above));
  }
}

void TShellTreeView::setChildren(ShellNode& node, FolderChildren children) {
  model_.setChildren(node, std::move(children));
}

void TShellTreeView::renameNode(ShellNode& node, std::string newName) {
  model_.renameNode(node, std::move(newName));
  // The name may sort it far from where it was: it stays in view.
  scrollTo(model_.indexOf(&node));
}

void TShellTreeView::showBusy(bool busy) {
  if (busy) {
    window()->setCursor(Qt::BusyCursor);
  } else {
    window()->unsetCursor();
  }
}

void TShellTreeView::showError(std::exception_ptr error) {
  runShowingErrors(this, [&] { std::rethrow_exception(error); });
}

void TShellTreeView::wakeAt(std::optional<TimeSource::Clock::time_point> when) {
  if (!when) return wakeTimer_.stop();
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*when - time_.now());
  wakeTimer_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, delay.count())));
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
  model_.setSelectedNode(node);
  controller_.nodeSelected(node);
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

void TShellTreeView::renameFolder(const QModelIndex& index, const QString& newText) {
  ShellNode* node = ShellTreeModel::nodeOf(index);
  if (newText == qStringFromUtf8(node->name())) {
    return;  // confirmed unchanged, which also keeps a name that is not valid UTF-8
  }
  const QByteArray bytes = newText.toUtf8();
  controller_.renameAsked(*node,
                          std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace tallyrix::platform
