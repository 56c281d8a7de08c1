// SPDX-License-Identifier: MIT
// The shell namespace the folder tree shows: the computer at the root, its drives, and
// below each drive its folders. A node knows its name only; its path comes from the
// chain of nodes above it, so renaming a folder renames everything under it at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/drives.h"

namespace tallyrix::platform {

// The display name of the computer node at the root of the folder tree.
inline constexpr const char* computerDisplayName = "Компьютер";

enum class ShellNodeKind { Computer, Drive, Folder };

// What a node's children should be, in the order they are shown.
struct WantedChild {
  ShellNodeKind kind = ShellNodeKind::Folder;
  std::string name;
  DriveKind driveKind = DriveKind::Fixed;
};

// A folder's subfolders as a read of it found them. `complete` is false where the folder
// could not be read to its end (EIO, EACCES, a dead mount): `children` then holds only
// those read before the failure, and says nothing of the folders that are not there.
struct FolderChildren {
  std::vector<WantedChild> children;
  bool complete = true;
};

// Told of every change to a node's list of children, before and after it, the way an
// item model must announce them.
class ChildrenChangeListener {
 public:
  virtual void aboutToRemoveChildren(const class ShellNode& parent, int first, int last) = 0;
  virtual void childrenRemoved() = 0;
  virtual void aboutToInsertChildren(const ShellNode& parent, int first, int last) = 0;
  virtual void childrenInserted() = 0;
  virtual void aboutToMoveChild(const ShellNode& parent, int from, int to) = 0;
  virtual void childMoved() = 0;

 protected:
  ~ChildrenChangeListener() = default;
};

class ShellNode {
 public:
  static std::unique_ptr<ShellNode> makeComputer();

  ShellNodeKind kind() const { return kind_; }
  DriveKind driveKind() const { return driveKind_; }

  // The bytes shown for the node: the computer's display name, a drive's mount point,
  // a folder's own name.
  const std::string& name() const { return name_; }

  ShellNode* parent() const { return parent_; }
  int row() const { return row_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  ShellNode* child(int row) const { return children_[static_cast<std::size_t>(row)].get(); }

  // The file-system path of a drive or folder; empty for the computer.
  std::string path() const;

  bool childrenRead() const { return childrenRead_; }
  // Until the children are read a node may have some; afterwards, whether it has, or may
  // have, where the last read of its folder failed.
  bool mayHaveChildren() const {
    return !childrenRead_ || !children_.empty() || !childrenComplete_;
  }

  // Whether `ancestor` is this node or lies above it.
  bool isAtOrUnder(const ShellNode* ancestor) const;

  // The drive this node lies on (itself for a drive); null for the computer.
  const ShellNode* drive() const;

  // Makes the children those of `wanted`, keeping the nodes (and what was read below
  // them) of the children that stay. Children that stay keep their relative order.
  void replaceChildren(std::vector<WantedChild> wanted, ChildrenChangeListener& listener);
  // The same with what a read of the folder found. A folder whose subfolders cannot be
  // read is not shown as having none: the node keeps its expand button, the first read
  // shows the subfolders found before the failure, and a later read that fails takes
  // nothing away (a failed look says nothing of what went). There is no error box: the
  // tree reads while it finds a path or follows changes as well as on a click, and the
  // file list reports the folder's error when the folder is selected.
  void replaceChildren(FolderChildren read, ChildrenChangeListener& listener);

  // Gives the node a new name and moves it to the place its name has among its
  // siblings in collation order.
  void rename(std::string newName, const Collation& collation, ChildrenChangeListener& listener);

  // The child of that name, or null.
  ShellNode* childNamed(std::string_view name) const;

 private:
  ShellNode(ShellNodeKind kind, std::string name, DriveKind driveKind, ShellNode* parent);
  void renumberFrom(std::size_t first);

  ShellNodeKind kind_;
  std::string name_;
  DriveKind driveKind_;
  ShellNode* parent_;
  int row_ = 0;
  bool childrenRead_ = false;
  bool childrenComplete_ = true;
  std::vector<std::unique_ptr<ShellNode>> children_;
};

// The children a node should have now: the current drives for the computer, the
// subfolders (hidden ones and links to folders included) in collation order for a
// drive or a folder. A folder that is no longer there (ENOENT, ENOTDIR) has none, and
// that is complete.
FolderChildren readChildren(const ShellNode& node, const Collation& collation);

// The subfolders of the folder at `path`, as readChildren gives them for its node: on
// any thread.
FolderChildren readFolderChildren(const std::string& path, const Collation& collation);

// The drives as children of the computer.
std::vector<WantedChild> driveChildren(const std::vector<Drive>& drives);

// The selected folder path of a node: empty for none, the display name for the
// computer, the path for a drive or a folder.
std::string selectedFolderPathOf(const ShellNode* node);

// The node for `path` below `computer`, read and expanded as far as the path leads:
// the drive with the longest mount point holding the path, then folder by folder.
// Null when the path names no folder reachable that way. `readChildrenOf` is called for
// every node whose children must be read first.
template <typename ReadChildrenOf>
ShellNode* findNodeForPath(ShellNode& computer, std::string_view path,
                           ReadChildrenOf&& readChildrenOf);

// The nearest node above `node` whose folder still exists (the computer at the latest):
// a drive must still be among `drives`, a folder a directory on a drive still there.
ShellNode* nearestExistingAncestor(const ShellNode& node, const std::vector<Drive>& drives);

// The nodes above `node`, nearest first, on a drive still among `drives`, short of the
// computer: those nearestExistingAncestor looks up in turn.
std::vector<ShellNode*> ancestorsOnDrives(const ShellNode& node, const std::vector<Drive>& drives);

// Whether `path` names a directory (links followed).
bool isExistingFolder(const std::string& path);

}  // namespace tallyrix::platform

#include "platform/shell/shell_node_find.h"
