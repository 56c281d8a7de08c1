// SPDX-License-Identifier: MIT
#include "platform/shell/shell_node.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_map>

#include "platform/files/directory_search.h"
#include "platform/files/long_path.h"
#include "platform/files/path_parts.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

std::unique_ptr<ShellNode> ShellNode::makeComputer() {
  return std::unique_ptr<ShellNode>(
      new ShellNode(ShellNodeKind::Computer, computerDisplayName, DriveKind::Fixed, nullptr));
}

ShellNode::ShellNode(ShellNodeKind kind, std::string name, DriveKind driveKind, ShellNode* parent)
    : kind_(kind), name_(std::move(name)), driveKind_(driveKind), parent_(parent) {}

std::string ShellNode::path() const {
  switch (kind_) {
    case ShellNodeKind::Computer:
      return {};
    case ShellNodeKind::Drive:
      return name_;
    case ShellNodeKind::Folder:
      return joinPath(parent_->path(), name_);
  }
  return {};
}

bool ShellNode::isAtOrUnder(const ShellNode* ancestor) const {
  for (const ShellNode* node = this; node != nullptr; node = node->parent_) {
    if (node == ancestor) return true;
  }
  return false;
}

const ShellNode* ShellNode::drive() const {
  for (const ShellNode* node = this; node != nullptr; node = node->parent_) {
    if (node->kind_ == ShellNodeKind::Drive) return node;
  }
  return nullptr;
}

ShellNode* ShellNode::childNamed(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->name_ == name) return child.get();
  }
  return nullptr;
}

void ShellNode::renumberFrom(std::size_t first) {
  for (std::size_t i = first; i < children_.size(); ++i) children_[i]->row_ = static_cast<int>(i);
}

namespace {

bool sameChild(const ShellNode& node, const WantedChild& wantedChild) {
  return node.kind() == wantedChild.kind && node.name() == wantedChild.name &&
         (wantedChild.kind != ShellNodeKind::Drive || node.driveKind() == wantedChild.driveKind);
}

}  // namespace

void ShellNode::replaceChildren(FolderChildren read, ChildrenChangeListener& listener) {
  if (read.complete || !childrenRead_) replaceChildren(std::move(read.children), listener);
  childrenRead_ = true;
  childrenComplete_ = read.complete;
}

void ShellNode::replaceChildren(std::vector<WantedChild> wanted, ChildrenChangeListener& listener) {
  childrenRead_ = true;
  childrenComplete_ = true;
  std::unordered_map<std::string_view, std::size_t> wantedIndex;
  wantedIndex.reserve(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) wantedIndex.emplace(wanted[i].name, i);

  // Which children stay, and whether they stay in the same order.
  std::vector<bool> stays(children_.size());
  bool orderKept = true;
  std::size_t lastIndex = 0;
  bool anyStays = false;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    const auto found = wantedIndex.find(children_[i]->name_);
    stays[i] = found != wantedIndex.end() && sameChild(*children_[i], wanted[found->second]);
    if (!stays[i]) continue;
    if (anyStays && found->second < lastIndex) orderKept = false;
    lastIndex = found->second;
    anyStays = true;
  }
  if (!orderKept) std::fill(stays.begin(), stays.end(), false);

  // Remove the runs of children that go, from the last run to the first.
  for (std::size_t end = children_.size(); end > 0;) {
    if (stays[end - 1]) {
      --end;
      continue;
    }
    std::size_t begin = end - 1;
    while (begin > 0 && !stays[begin - 1]) --begin;
    listener.aboutToRemoveChildren(*this, static_cast<int>(begin), static_cast<int>(end - 1));
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(begin),
                    children_.begin() + static_cast<std::ptrdiff_t>(end));
    renumberFrom(begin);
    listener.childrenRemoved();
    end = begin;
  }

  // Insert the runs of new children between those that stayed.
  std::size_t position = 0;
  for (std::size_t next = 0; next < wanted.size();) {
    if (position < children_.size() && sameChild(*children_[position], wanted[next])) {
      ++position;
      ++next;
      continue;
    }
    std::size_t runEnd = next;
    while (runEnd < wanted.size() &&
           !(position < children_.size() && sameChild(*children_[position], wanted[runEnd]))) {
      ++runEnd;
    }
    const std::size_t count = runEnd - next;
    listener.aboutToInsertChildren(*this, static_cast<int>(position),
                                   static_cast<int>(position + count - 1));
    std::vector<std::unique_ptr<ShellNode>> run;
    run.reserve(count);
    for (std::size_t i = next; i < runEnd; ++i) {
      WantedChild& wantedChild = wanted[i];
      run.emplace_back(new ShellNode(wantedChild.kind, std::move(wantedChild.name),
                                     wantedChild.driveKind, this));
    }
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position),
                     std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    renumberFrom(position);
    listener.childrenInserted();
    position += count;
    next = runEnd;
  }
}

void ShellNode::rename(std::string newName, const Collation& collation,
                       ChildrenChangeListener& listener) {
  name_ = std::move(newName);
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  const auto from = static_cast<std::size_t>(row_);
  // The place among the other siblings, which stay in their order.
  std::size_t to = 0;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (i == from) continue;
    const std::string& other = siblings[i]->name_;
    if (collation.less(other, name_) || (!collation.less(name_, other) && other < name_)) ++to;
  }
  if (to == from) return;
  // An item model names the row a moved item goes before, counted before the move.
  listener.aboutToMoveChild(*parent_, static_cast<int>(from),
                            static_cast<int>(to > from ? to + 1 : to));
  std::unique_ptr<ShellNode> self = std::move(siblings[from]);
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(from));
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(to), std::move(self));
  parent_->renumberFrom(std::min(from, to));
  listener.childMoved();
}

std::vector<WantedChild> driveChildren(const std::vector<Drive>& drives) {
  std::vector<WantedChild> children;
  children.reserve(drives.size());
  for (const Drive& drive : drives) {
    children.push_back({ShellNodeKind::Drive, drive.mountPoint, drive.kind});
  }
  return children;
}

namespace {

// Whether resolving the path follows a link on the way.
bool goesThroughALink(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(systemCalls().resolvePath(path.c_str()), &free);
  return real == nullptr || path != real.get();
}

}  // namespace

FolderChildren readChildren(const ShellNode& node, const Collation& collation) {
  if (node.kind() == ShellNodeKind::Computer) return {driveChildren(currentDrives(collation))};
  return readFolderChildren(node.path(), collation);
}

FolderChildren readFolderChildren(const std::string& path, const Collation& collation) {
  NameList names;
  const SearchResult result = searchDirectory(path.c_str(), EntryKind::Folders, names);
  const bool complete = result == SearchResult::Complete || (result == SearchResult::NotOpened &&
                                                             (errno == ENOENT || errno == ENOTDIR));
  collation.sort(names);
  dropRepeatedNames(names);
  // Below a link, a child that is a link again may be one too many for the kernel to
  // follow (ELOOP, as in a loop expanded level by level): a node that no path reaches
  // could be shown but not entered, so it is left out. Paths without a link pay nothing.
  const bool checkEach = !names.empty() && goesThroughALink(path);
  FolderChildren read{{}, complete};
  read.children.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (checkEach && !isExistingFolder(joinPath(path, names[i]))) continue;
    read.children.emplace_back().name.assign(names[i]);
  }
  return read;
}

std::string selectedFolderPathOf(const ShellNode* node) {
  if (node == nullptr) return {};
  if (node->kind() == ShellNodeKind::Computer) return node->name();
  return node->path();
}

bool isExistingFolder(const std::string& path) {
  struct stat status;
  return statLongPath(path, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

std::vector<ShellNode*> ancestorsOnDrives(const ShellNode& node, const std::vector<Drive>& drives) {
  const auto driveStillThere = [&](const ShellNode& candidate) {
    const ShellNode* drive = candidate.drive();
    return std::any_of(drives.begin(), drives.end(), [&](const Drive& current) {
      return current.mountPoint == drive->name() && current.kind == drive->driveKind();
    });
  };
  std::vector<ShellNode*> ancestors;
  for (ShellNode* candidate = node.parent();
       candidate != nullptr && candidate->kind() != ShellNodeKind::Computer;
       candidate = candidate->parent()) {
    if (driveStillThere(*candidate)) ancestors.push_back(candidate);
  }
  return ancestors;
}

ShellNode* nearestExistingAncestor(const ShellNode& node, const std::vector<Drive>& drives) {
  for (ShellNode* candidate : ancestorsOnDrives(node, drives)) {
    if (isExistingFolder(candidate->path())) return candidate;
  }
  ShellNode* computer = node.parent();
  while (computer != nullptr && computer->kind() != ShellNodeKind::Computer) {
    computer = computer->parent();
  }
  return computer;
}

}  // namespace tallyrix::platform
