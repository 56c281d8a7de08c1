// SPDX-License-Identifier: MIT
// The file list: the files of one folder in collation order, with a single selection.
// The folder it shows is always the process's current directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filelist/prepared_folder.h"
#include "platform/text/collation.h"
#include "platform/text/name_list.h"
#include "stats/ports/file_list_operations.h"

namespace tallyrix::platform {

// Told of every change, for a view that shows the list. Selection changes come once per
// item while the tally walks the list: keep them cheap.
class FileListObserver {
 public:
  virtual void itemsAboutToChange() = 0;
  virtual void itemsChanged() = 0;
  virtual void selectionChanged() = 0;

 protected:
  ~FileListObserver() = default;
};

class FileList final : public stats::FileListOperations {
 public:
  // Shows the process's current directory; its items are read when first needed.
  explicit FileList(Collation collation);

  // Takes the path in as a preparation taken by takePrepared made it ready, where one for
  // this path is held; otherwise prepares it here first.
  void applyPath(std::string_view path) override;
  int itemCount() override;
  void selectItem(int index) override;
  std::string_view selectedFullPath() override;
  const std::string& currentFolder() override { return folder_; }

  // Marks the items out of date, so that the next path naming the shown folder reads
  // it again (for a folder seen to change on disk).
  void markContentsStale() {
    stale_ = true;
    changed();
  }

  // The items read so far, without reading the folder: for a view.
  int heldItemCount() const { return static_cast<int>(items_.size()); }
  std::string_view itemName(int index) const { return items_[static_cast<std::size_t>(index)]; }
  int selectedIndex() const { return selected_; }

  // The preparation of `path` for the list as it is now: made here, run on any thread.
  std::function<PreparedFolder()> prepare(std::string path);

  // Holds a preparation for the next applyPath of its path, replacing any held before.
  // Refused (false) where the list has changed since the preparation began: it would
  // then read the folder again itself.
  bool takePrepared(PreparedFolder prepared);

  // At most one; null for none.
  void setObserver(FileListObserver* observer) { observer_ = observer; }

 private:
  FileListState state();
  void changed();
  void applyPrepared(PreparedFolder& prepared);
  void switchToPreparedFolder(PreparedFolder& prepared);
  void selectFile(std::string_view name, std::string_view appliedPath);
  void readItems();
  void readItemsUnobserved();
  void forgetItems();
  void readItemsIfNotYetRead();
  void setSelected(int index);
  int findItem(std::string_view name);

  Collation collation_;
  std::string folder_;
  SharedDescriptor folderFd_;
  std::optional<PreparedFolder> held_;
  std::uint64_t revision_ = 0;
  // The entries the next read takes, as a preparation read them; none where the next
  // read reads the folder itself.
  std::optional<FolderListing> pendingListing_;
  NameList items_;
  bool itemsRead_ = false;
  bool stale_ = false;
  int selected_ = -1;
  std::vector<char> selectedPath_;
  // How much of selectedPath_ is the folder and its "/"; 0 where the folder is new.
  std::size_t selectedPathFolderLength_ = 0;
  FileListObserver* observer_ = nullptr;
};

}  // namespace tallyrix::platform
