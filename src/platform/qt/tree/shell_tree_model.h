// SPDX-License-Identifier: MIT
// The item model over the shell namespace: one row per node, the computer alone at the
// top; a node's children are read when the view first asks for them.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <memory>

#include "platform/collation.h"
#include "platform/shell/shell_node.h"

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

  // Reads a node's children afresh, keeping the nodes of those that stay.
  void readChildrenOf(ShellNode& node);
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
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void aboutToRemoveChildren(const ShellNode& parent, int first, int last) override;
  void childrenRemoved() override;
  void aboutToInsertChildren(const ShellNode& parent, int first, int last) override;
  void childrenInserted() override;
  void aboutToMoveChild(const ShellNode& parent, int from, int to) override;
  void childMoved() override;

  QIcon iconOf(const ShellNode& node) const;

  const Collation& collation_;
  std::unique_ptr<ShellNode> computer_;
  const ShellNode* selectedNode_ = nullptr;
  RenameRequest renameRequest_;
  QIcon computerIcon_;
  QIcon fixedDriveIcon_;
  QIcon removableDriveIcon_;
  QIcon networkDriveIcon_;
  QIcon folderIcon_;
  QIcon openFolderIcon_;
};

}  // namespace tallyrix::platform
