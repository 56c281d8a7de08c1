// SPDX-License-Identifier: MIT
// What the folder statistics need of the folder tree: the selected folder's path.
#pragma once

#include <string>

namespace tallyrix::stats {

class FolderPathSource {
 public:
  virtual ~FolderPathSource() = default;

  // Empty when no node is selected or the node has no folder behind it; the path of a
  // file-system folder ("/" for the root); the display name of a virtual folder.
  virtual std::string selectedFolderPath() = 0;
};

}  // namespace tallyrix::stats
