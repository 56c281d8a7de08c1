// SPDX-License-Identifier: MIT
// The item model over the shell namespace: one row per node, the computer alone at the
// top; a node's children are read, on a worker, when the view first asks for them.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QPersistentModelIndex>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/qt/results/worker_results.h"
#include "platform/shell/shell_node.h"
#include "platform/text/collation.h"

namespace tallyrix::platform {

class ShellTreeModel final : public QAbstractItemModel, private ChildrenChangeListener {
  Q_OBJECT

 public:
  // Called with the node and the edited text when an edit of a name is committed.
  using RenameRequest = std::function<void(const QModelIndex&, const QString&)>;

  explicit ShellTreeModel(const Collation& collation, QObject* parent = nullptr);
  ~ShellTreeModel() override;

  // Creates the computer node, with its drives read.
  void createComputer();
  ShellNode* computer() const { return computer_.get(); }

  QModelIndex indexOf(const ShellNode* node) const;
  static ShellNode* nodeOf(const QModelIndex& index);

  // Reads a node's children afresh, keeping the nodes of those that stay. On the calling
  // thread: for the computer (the mount table never waits); a folder's only where the
  // caller may wait on its file system, which the window's thread may not.
  void readChildrenOf(ShellNode& node);

  // Reads a folder node's children on a worker (its file system may be slow, or dead);
  // meanwhile the node shows one row, "…", that cannot be selected.
  void readChildrenInBackground(ShellNode& node);
  bool loadingChildren(const ShellNode& node) const { return loading_.count(&node) != 0; }
  void setChildren(ShellNode& node, std::vector<WantedChild> children);
  void setChildren(ShellNode& node, FolderChildren children);

  // Renames a node whose folder has been renamed on disk, and moves it to its place.
  void renameNode(ShellNode& node, std::string newName);

  // The node shown with the open picture.
  void setSelectedNode(const ShellNode* node);

  void setRenameRequest(RenameRequest request) { renameRequest_ = std::move(request); }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool hasChildren(const QModelIndex& parent) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                        Qt::MatchFlags flags) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The children read on a worker for the node at `parent` have taken the "…" row's place.
  void childrenArrived(const QModelIndex& parent);

 private:
  void aboutToRemoveChildren(const ShellNode& parent, int first, int last) override;
  void childrenRemoved() override;
  void aboutToInsertChildren(const ShellNode& parent, int first, int last) override;
  void childrenInserted() override;
  void aboutToMoveChild(const ShellNode& parent, int from, int to) override;
  void childMoved() override;

  QIcon iconOf(const ShellNode& node) const;
  void stopLoading(ShellNode& node);
  void takeChildrenRead(std::uint64_t ticket, FolderChildren children);

  // The "…" row of a node whose children are being read: its index's pointer is the
  // node's, with the lowest bit set (nodes are aligned, so the bit is free).
  static constexpr quintptr loadingRowTag = 1;
  static const ShellNode* loadingRowParent(const QModelIndex& index);

  const Collation& collation_;
  std::unique_ptr<ShellNode> computer_;
  const ShellNode* selectedNode_ = nullptr;
  std::unordered_set<const ShellNode*> loading_;
  // The nodes whose children are on their way, by the ticket their worker carries.
  std::uint64_t lastTicket_ = 0;
  std::unordered_map<std::uint64_t, QPersistentModelIndex> awaited_;
  struct ChildrenRead {
    std::uint64_t ticket;
    FolderChildren children;
  };
  WorkerResults<ChildrenRead> childrenRead_;
  RenameRequest renameRequest_;
  QIcon computerIcon_;
  QIcon fixedDriveIcon_;
  QIcon removableDriveIcon_;
  QIcon networkDriveIcon_;
  QIcon folderIcon_;
  QIcon openFolderIcon_;
};

}  // namespace tallyrix::platform
