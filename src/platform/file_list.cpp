#include "file_list.h"

#include <stdexcept>

#include "current_directory.h"
#include "directory_search.h"
#include "path_parts.h"

namespace tallyrix::platform {

FileList::FileList(Collation collation)
    : collation_(std::move(collation)), folder_(currentDirectory()) {}

void FileList::applyPath(std::string_view path) {
  if (path.empty() || path == selectedFullPath()) return;

  PathParts parts = splitPath(path);
  if (parts.folder.empty()) parts.folder = folder_;  // a bare name lies in the shown folder

  if (!parts.lastPart.empty() && isNonFolderEntry(joinPath(parts.folder, parts.lastPart).c_str())) {
    switchToFolder(parts.folder);
    selectFile(parts.lastPart, path);
    return;
  }
  switchToFolder(parts.lastPart.empty() ? parts.folder : joinPath(parts.folder, parts.lastPart));
}

// A folder that cannot be entered leaves the list where it was, read again.
void FileList::switchToFolder(const std::string& folder) {
  if (folder == folder_ && !stale_) return;
  // A relative folder is meant relative to the shown one.
  changeDirectory(folder_);
  changeDirectory(folder);
  folder_ = currentDirectory();
  readItems();
}

void FileList::selectFile(std::string_view name, std::string_view appliedPath) {
  int index = findItem(name);
  if (index < 0) {
    // The file may have appeared since the folder was read.
    readItems();
    index = findItem(name);
  }
  if (index < 0) throw std::runtime_error("Invalid file name - " + std::string(appliedPath));
  setSelected(index);
}

void FileList::readItems() {
  struct ChangeNotice {
    FileListObserver* observer;
    explicit ChangeNotice(FileListObserver* o) : observer(o) {
      if (observer != nullptr) observer->itemsAboutToChange();
    }
    ~ChangeNotice() {
      if (observer != nullptr) observer->itemsChanged();
    }
  } notice(observer_);
  items_.clear();
  selected_ = -1;
  itemsRead_ = false;
  stale_ = false;
  searchDirectory(".", EntryKind::NonFolders, items_);
  collation_.sort(items_);
  itemsRead_ = true;
}

void FileList::setSelected(int index) {
  selected_ = index;
  if (observer_ != nullptr) observer_->selectionChanged();
}

void FileList::readItemsIfNotYetRead() {
  if (!itemsRead_) readItems();
}

int FileList::findItem(std::string_view name) {
  readItemsIfNotYetRead();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

int FileList::itemCount() {
  readItemsIfNotYetRead();
  return static_cast<int>(items_.size());
}

void FileList::selectItem(int index) {
  readItemsIfNotYetRead();
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  setSelected(index);
}

std::string_view FileList::selectedFullPath() {
  if (selected_ < 0) return {};
  const std::string_view name = items_[static_cast<std::size_t>(selected_)];
  selectedPath_.assign(folder_);
  if (selectedPath_.back() != '/') selectedPath_.push_back('/');
  selectedPath_.append(name);
  return selectedPath_;
}

}  // namespace tallyrix::platform
