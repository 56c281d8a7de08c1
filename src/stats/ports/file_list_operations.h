// SPDX-License-Identifier: MIT
// What the folder statistics need of the file list: the folder it shows, its items in
// sorted order, and a single selection.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::stats {

class FileListOperations {
 public:
  virtual ~FileListOperations() = default;

  // Points the list at the folder (or the file in its folder) that the path names.
  // An empty path changes nothing.
  virtual void applyPath(std::string_view path) = 0;

  virtual int itemCount() = 0;

  // Makes item `index` (0-based) the single selected item.
  virtual void selectItem(int index) = 0;

  // The list's folder joined with the selected item's name by one "/"; empty when
  // nothing is selected. The view stays valid until the list is next used.
  virtual std::string_view selectedFullPath() = 0;

  // The folder the list shows, as getcwd reports it.
  virtual const std::string& currentFolder() = 0;
};

}  // namespace tallyrix::stats
