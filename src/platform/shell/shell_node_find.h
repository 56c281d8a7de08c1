// SPDX-License-Identifier: MIT
// Finding the node of a path, reading nodes on the way down.
#pragma once

#include <string_view>

#include "platform/files/path_parts.h"

namespace tallyrix::platform {

template <typename ReadChildrenOf>
ShellNode* findNodeForPath(ShellNode& computer, std::string_view path,
                           ReadChildrenOf&& readChildrenOf) {
  if (path.empty() || path.front() != '/') return nullptr;
  if (!computer.childrenRead()) readChildrenOf(computer);
  ShellNode* node = nullptr;
  std::size_t bestLength = 0;
  for (int row = 0; row < computer.childCount(); ++row) {
    ShellNode* drive = computer.child(row);
    const std::string& point = drive->name();
    if (isAtOrUnder(path, point) && (node == nullptr || point.size() > bestLength)) {
      node = drive;
      bestLength = point.size();
    }
  }
  if (node == nullptr) return nullptr;
  std::size_t at = bestLength;
  for (;;) {
    while (at < path.size() && path[at] == '/') ++at;
    if (at >= path.size()) return node;
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view name = path.substr(at, end - at);
    const bool readBefore = node->childrenRead();
    if (!readBefore) readChildrenOf(*node);
    ShellNode* child = node->childNamed(name);
    // Read some time ago, the node may not know a folder made since.
    if (child == nullptr && readBefore) {
      readChildrenOf(*node);
      child = node->childNamed(name);
    }
    if (child == nullptr) return nullptr;
    node = child;
    at = end;
  }
}

}  // namespace tallyrix::platform
