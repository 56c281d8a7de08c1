// SPDX-License-Identifier: MIT
// A chain of nested folders whose full path is longer than the system takes in one call,
// made and removed relative to folder descriptors, where paths cannot reach it.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::testing {

class DeepFolder {
 public:
  // Makes the chain inside the folder `base`, its deepest full path at least `length`
  // bytes long.
  DeepFolder(std::string base, std::size_t length);
  ~DeepFolder();
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // The deepest folder's full path.
  const std::string& path() const { return deepest_; }
  // The deepest folder's path relative to `base`.
  std::string relativePath() const { return deepest_.substr(base_.size() + 1); }

  // Each makes what it names in the deepest folder.
  void makeFile(std::string_view name) const;
  void makeFolder(std::string_view name) const;
  void makeLink(std::string_view name, std::string_view target) const;

 private:
  std::string base_;
  std::string deepest_;
  int deepestFd_;
};

// Removes the entry `name` of the folder `folderFd` with all it holds, at any depth.
void removeTree(int folderFd, const char* name);

}  // namespace tallyrix::testing
