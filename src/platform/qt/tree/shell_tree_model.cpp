// SPDX-License-Identifier: MIT
#include "platform/qt/tree/shell_tree_model.h"

#include <QApplication>
#include <QStyle>

#include "platform/qt/text/display_text.h"
#include "platform/qt/text/qt_text.h"
#include "platform/threads/workers.h"

namespace tallyrix::platform {

namespace {

QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

}  // namespace

ShellTreeModel::ShellTreeModel(const Collation& collation, QObject* parent)
    : QAbstractItemModel(parent),
      collation_(collation),
      childrenRead_(
          this,
          [this](ChildrenRead read) { takeChildrenRead(read.ticket, std::move(read.children)); }),
      computerIcon_(themeIcon("computer", QStyle::SP_ComputerIcon)),
      fixedDriveIcon_(themeIcon("drive-harddisk", QStyle::SP_DriveHDIcon)),
      removableDriveIcon_(themeIcon("drive-removable-media", QStyle::SP_DriveFDIcon)),
      networkDriveIcon_(themeIcon("folder-remote", QStyle::SP_DriveNetIcon)),
      folderIcon_(themeIcon("folder", QStyle::SP_DirClosedIcon)),
      openFolderIcon_(themeIcon("folder-open", QStyle::SP_DirOpenIcon)) {}

ShellTreeModel::~ShellTreeModel() = default;

void ShellTreeModel::createComputer() {
  if (computer_) return;
  beginInsertRows(QModelIndex(), 0, 0);
  computer_ = ShellNode::makeComputer();
  endInsertRows();
  readChildrenOf(*computer_);
}

QModelIndex ShellTreeModel::indexOf(const ShellNode* node) const {
  if (node == nullptr) return {};
  return createIndex(node->row(), 0, const_cast<ShellNode*>(node));
}

ShellNode* ShellTreeModel::nodeOf(const QModelIndex& index) {
  if ((reinterpret_cast<quintptr>(index.internalPointer()) & loadingRowTag) != 0) return nullptr;
  return static_cast<ShellNode*>(index.internalPointer());
}

const ShellNode* ShellTreeModel::loadingRowParent(const QModelIndex& index) {
  const auto bits = reinterpret_cast<quintptr>(index.internalPointer());
  if ((bits & loadingRowTag) == 0) return nullptr;
  return reinterpret_cast<const ShellNode*>(bits & ~loadingRowTag);
}

void ShellTreeModel::readChildrenOf(ShellNode& node) {
  setChildren(node, readChildren(node, collation_));
}

void ShellTreeModel::readChildrenInBackground(ShellNode& node) {
  if (node.kind() == ShellNodeKind::Computer) return readChildrenOf(node);
  if (loadingChildren(node)) return;
  const QModelIndex index = indexOf(&node);
  beginInsertRows(index, 0, 0);
  loading_.insert(&node);
  endInsertRows();
  const std::uint64_t ticket = ++lastTicket_;
  awaited_.emplace(ticket, QPersistentModelIndex(index));
  auto collation = std::make_shared<const Collation>(collation_.clone());
  workers::post([send = childrenRead_.sender(), ticket, path = node.path(), collation] {
    FolderChildren read{{}, false};
    try {
      read = readFolderChildren(path, *collation);
    } catch (...) {
      // Out of memory: shown as a folder not read to its end, which keeps what it showed.
    }
    send({ticket, std::move(read)});
  });
}

void ShellTreeModel::takeChildrenRead(std::uint64_t ticket, FolderChildren children) {
  const auto awaited = awaited_.find(ticket);
  if (awaited == awaited_.end()) return;
  const QPersistentModelIndex index = awaited->second;
  awaited_.erase(awaited);
  ShellNode* node = index.isValid() ? nodeOf(index) : nullptr;
  // Gone meanwhile, or read another way: nothing to fill in.
  if (node == nullptr || !loadingChildren(*node)) return;
  setChildren(*node, std::move(children));
  emit childrenArrived(indexOf(node));
}

void ShellTreeModel::stopLoading(ShellNode& node) {
  if (!loadingChildren(node)) return;
  beginRemoveRows(indexOf(&node), 0, 0);
  loading_.erase(&node);
  endRemoveRows();
}

void ShellTreeModel::setChildren(ShellNode& node, std::vector<WantedChild> children) {
  setChildren(node, FolderChildren{std::move(children)});
}

void ShellTreeModel::setChildren(ShellNode& node, FolderChildren children) {
  stopLoading(node);
  const bool hadChildren = node.mayHaveChildren();
  node.replaceChildren(std::move(children), *this);
  // The view draws an expand button from what it last heard; tell it there is none.
  if (hadChildren != node.mayHaveChildren()) {
    const QModelIndex index = indexOf(&node);
    emit dataChanged(index, index);
  }
}

void ShellTreeModel::renameNode(ShellNode& node, std::string newName) {
  node.rename(std::move(newName), collation_, *this);
  const QModelIndex index = indexOf(&node);
  emit dataChanged(index, index);
}

void ShellTreeModel::setSelectedNode(const ShellNode* node) {
  const ShellNode* before = selectedNode_;
  selectedNode_ = node;
  for (const ShellNode* changed : {before, node}) {
    if (changed == nullptr) continue;
    const QModelIndex index = indexOf(changed);
    emit dataChanged(index, index, {Qt::DecorationRole});
  }
}

QModelIndex ShellTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 && computer_ ? indexOf(computer_.get()) : QModelIndex();
  const ShellNode* node = nodeOf(parent);
  if (node == nullptr) return {};
  if (loadingChildren(*node)) {
    if (row != 0) return {};
    return createIndex(0, 0,
                       reinterpret_cast<void*>(reinterpret_cast<quintptr>(node) | loadingRowTag));
  }
  if (row >= node->childCount()) return {};
  return createIndex(row, 0, node->child(row));
}

QModelIndex ShellTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  if (const ShellNode* loadingParent = loadingRowParent(child)) return indexOf(loadingParent);
  return indexOf(nodeOf(child)->parent());
}

int ShellTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return computer_ ? 1 : 0;
  const ShellNode* node = nodeOf(parent);
  if (node == nullptr) return 0;
  return loadingChildren(*node) ? 1 : node->childCount();
}

int ShellTreeModel::columnCount(const QModelIndex&) const { return 1; }

// The header is hidden, but a screen reader still hears its one column: by a name, not
// by Qt's default, the number "1".
QVariant ShellTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    return QStringLiteral("Папка");
  }
  return QAbstractItemModel::headerData(section, orientation, role);
}

bool ShellTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return computer_ != nullptr;
  const ShellNode* node = nodeOf(parent);
  return node != nullptr && (loadingChildren(*node) || node->mayHaveChildren());
}

bool ShellTreeModel::canFetchMore(const QModelIndex& parent) const {
  const ShellNode* node = parent.isValid() ? nodeOf(parent) : nullptr;
  return node != nullptr && !node->childrenRead() && !loadingChildren(*node);
}

void ShellTreeModel::fetchMore(const QModelIndex& parent) {
  if (canFetchMore(parent)) readChildrenInBackground(*nodeOf(parent));
}

QVariant ShellTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (loadingRowParent(index) != nullptr) {
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("…")) : QVariant();
  }
  const ShellNode& node = *nodeOf(index);
  switch (role) {
    case Qt::DisplayRole:
      return displayedName(node.name());
    case searchedNameRole:
      return searchedName(node.name());
    case Qt::EditRole:
      // The editor holds the name's own characters: confirmed unchanged, it renames nothing.
      return qStringFromUtf8(node.name());
    case Qt::DecorationRole:
      return iconOf(node);
    default:
      return {};
  }
}

QIcon ShellTreeModel::iconOf(const ShellNode& node) const {
  switch (node.kind()) {
    case ShellNodeKind::Computer:
      return computerIcon_;
    case ShellNodeKind::Drive:
      switch (node.driveKind()) {
        case DriveKind::Fixed:
          return fixedDriveIcon_;
        case DriveKind::Removable:
          return removableDriveIcon_;
        case DriveKind::Network:
          return networkDriveIcon_;
      }
      break;
    case ShellNodeKind::Folder:
      return &node == selectedNode_ ? openFolderIcon_ : folderIcon_;
  }
  return {};
}

// A search of the shown names (the keyboard's type-ahead) compares them as typed, not
// with the isolation drawn around them.
QModelIndexList ShellTreeModel::match(const QModelIndex& start, int role, const QVariant& value,
                                      int hits, Qt::MatchFlags flags) const {
  return QAbstractItemModel::match(start, role == Qt::DisplayRole ? searchedNameRole : role, value,
                                   hits, flags);
}

// The name changes only once the folder has been renamed on disk; the edit itself
// leaves the model as it was.
bool ShellTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == Qt::EditRole && index.isValid() && renameRequest_) {
    renameRequest_(index, value.toString());
  }
  return false;
}

Qt::ItemFlags ShellTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || loadingRowParent(index) != nullptr) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (nodeOf(index)->kind() == ShellNodeKind::Folder) flags |= Qt::ItemIsEditable;
  return flags;
}

void ShellTreeModel::aboutToRemoveChildren(const ShellNode& parent, int first, int last) {
  for (int row = first; row <= last; ++row) {
    const ShellNode* going = parent.child(row);
    if (selectedNode_ != nullptr && selectedNode_->isAtOrUnder(going)) selectedNode_ = nullptr;
    std::erase_if(loading_, [&](const ShellNode* node) { return node->isAtOrUnder(going); });
  }
  beginRemoveRows(indexOf(&parent), first, last);
}

void ShellTreeModel::childrenRemoved() { endRemoveRows(); }

void ShellTreeModel::aboutToInsertChildren(const ShellNode& parent, int first, int last) {
  beginInsertRows(indexOf(&parent), first, last);
}

void ShellTreeModel::childrenInserted() { endInsertRows(); }

void ShellTreeModel::aboutToMoveChild(const ShellNode& parent, int from, int to) {
  const QModelIndex parentIndex = indexOf(&parent);
  beginMoveRows(parentIndex, from, from, parentIndex, to);
}

void ShellTreeModel::childMoved() { endMoveRows(); }

}  // namespace tallyrix::platform
