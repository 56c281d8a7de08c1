#include "platform/file_list.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/current_directory.h"
#include "platform/directory_search.h"
#include "platform/path_parts.h"

namespace tallyrix::platform {

namespace {

// A folder that can be entered but not listed refuses access, and one removed while it
// is the current directory, or while it is read, has no entries left (ENOENT): both hold
// nothing to count. Any other failure (an I/O error, a dead mount, no descriptors left)
// leaves the files unknown, and an empty list would be a wrong count.
bool holdsNothingToList(int error) { return error == EACCES || error == EPERM || error == ENOENT; }

}  // namespace

FileList::FileList(Collation collation) : collation_(std::move(collation)) {
  try {
    folder_ = currentDirectory();
  } catch (const std::system_error& error) {
    // Started in a folder that is gone: show it, empty, under the name it had.
    if (error.code() != std::errc::no_such_file_or_directory) throw;
    folder_ = lastNameOfRemovedCurrentDirectory();
  }
}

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
  takeCurrentDirectoryAsFolder();
  readItems();
}

// A folder removed while it is the current directory has no name any more: the list
// keeps the last name it had and reads the nothing that is left there.
void FileList::takeCurrentDirectoryAsFolder() {
  try {
    folder_ = currentDirectory();
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return;
    forgetItems();
    throw;
  }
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

// The observer hears of the change on every way out, a failure included, and from no
// destructor: a view may throw (out of memory) while it takes the change in.
void FileList::readItems() {
  if (observer_ != nullptr) observer_->itemsAboutToChange();
  try {
    readItemsUnobserved();
  } catch (...) {
    // Part of a folder is not the folder: nothing is kept, and the next use reads again.
    items_.clear();
    if (observer_ != nullptr) observer_->itemsChanged();
    throw;
  }
  try {
    if (observer_ != nullptr) observer_->itemsChanged();
  } catch (...) {
    // The view missed the new items: the next use reads them again and tells it again.
    itemsRead_ = false;
    throw;
  }
}

void FileList::readItemsUnobserved() {
  items_.clear();
  selected_ = -1;
  itemsRead_ = false;
  stale_ = false;
  const SearchResult result = searchDirectory(".", EntryKind::NonFolders, items_);
  if (result != SearchResult::Complete) {
    const int error = errno;
    items_.clear();
    // An entry of unknown type makes the count unknown, whatever the reason.
    if (result == SearchResult::EntryUnknown || !holdsNothingToList(error)) {
      throw std::system_error(error, std::generic_category(),
                              "The folder " + folder_ + " cannot be read");
    }
  }
  collation_.sort(items_);
  dropRepeatedNames(items_);
  itemsRead_ = true;
}

void FileList::forgetItems() {
  if (observer_ != nullptr) observer_->itemsAboutToChange();
  items_.clear();
  selected_ = -1;
  itemsRead_ = false;
  if (observer_ != nullptr) observer_->itemsChanged();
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
