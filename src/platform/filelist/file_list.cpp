// SPDX-License-Identifier: MIT
#include "platform/filelist/file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/files/current_directory.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

FileList::FileList(Collation collation) : collation_(std::move(collation)) {
  try {
    folder_ = currentDirectory();
  } catch (const std::system_error& error) {
    // Started in a folder that is gone: show it, empty, under the name it had.
    if (error.code() != std::errc::no_such_file_or_directory) throw;
    folder_ = lastNameOfRemovedCurrentDirectory();
  }
  folderFd_ = openCurrentDirectory();
}

FileListState FileList::state() {
  return {folder_, folderFd_, stale_, itemsRead_, std::string(selectedFullPath()), revision_};
}

// Every change of what a preparation starts from: one held is then out of date.
void FileList::changed() {
  ++revision_;
  held_.reset();
}

std::function<PreparedFolder()> FileList::prepare(std::string path) {
  auto collation = std::make_shared<const Collation>(collation_.clone());
  return [path = std::move(path), from = state(), collation] {
    return prepareFolder(path, from, *collation);
  };
}

bool FileList::takePrepared(PreparedFolder prepared) {
  if (prepared.revision != revision_) return false;
  held_ = std::move(prepared);
  return true;
}

void FileList::applyPath(std::string_view path) {
  std::optional<PreparedFolder> held = std::exchange(held_, std::nullopt);
  PreparedFolder prepared = held && held->path == path
                                ? std::move(*held)
                                : prepareFolder(std::string(path), state(), collation_);
  applyPrepared(prepared);
}

void FileList::applyPrepared(PreparedFolder& prepared) {
  if (prepared.unchanged) return;
  pendingListing_ = std::move(prepared.listing);
  // What a preparation read is for this apply only.
  struct Forget {
    std::optional<FolderListing>& listing;
    ~Forget() { listing.reset(); }
  } forget{pendingListing_};
  if (prepared.switches) switchToPreparedFolder(prepared);
  if (prepared.fileName) selectFile(*prepared.fileName, prepared.path);
}

void FileList::switchToPreparedFolder(PreparedFolder& prepared) {
  if (prepared.currentDirectoryError != 0) {
    forgetItems();
    throw std::system_error(prepared.currentDirectoryError, std::generic_category(),
                            "The current folder cannot be read");
  }
  if (prepared.folderFd) {
    systemCalls().changeDirectoryTo(prepared.folderFd->fd());
    folderFd_ = std::move(prepared.folderFd);
  }
  // A folder removed while it is the current directory has no name any more: the list
  // keeps the last name it had and reads the nothing that is left there.
  if (prepared.folder) {
    folder_ = std::move(*prepared.folder);
    selectedPathFolderLength_ = 0;
  }
  changed();
  readItems();
}

void FileList::selectFile(std::string_view name, std::string_view appliedPath) {
  int index = findItem(name);
  if (index < 0 && pendingListing_) {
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
    changed();
    throw;
  }
}

void FileList::readItemsUnobserved() {
  changed();
  items_.clear();
  selected_ = -1;
  itemsRead_ = false;
  stale_ = false;
  FolderListing listing;
  if (pendingListing_) {
    listing = std::move(*pendingListing_);
    pendingListing_.reset();
  } else {
    listing = readListing(collation_);
  }
  if (listing.error != 0) {
    throw std::system_error(listing.error, std::generic_category(),
                            "The folder " + folder_ + " cannot be read");
  }
  swap(items_, listing.names);
  itemsRead_ = true;
}

void FileList::forgetItems() {
  if (observer_ != nullptr) observer_->itemsAboutToChange();
  items_.clear();
  selected_ = -1;
  itemsRead_ = false;
  changed();
  if (observer_ != nullptr) observer_->itemsChanged();
}

void FileList::setSelected(int index) {
  selected_ = index;
  changed();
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

// The tally asks once per file: the folder's part is written once per folder, and each
// call replaces only the name after it.
std::string_view FileList::selectedFullPath() {
  if (selected_ < 0) return {};
  const std::string_view name = items_[static_cast<std::size_t>(selected_)];
  if (selectedPathFolderLength_ == 0) {
    const bool slashed = folder_.back() == '/';
    selectedPath_.resize(std::max(selectedPath_.size(), folder_.size() + (slashed ? 0 : 1)));
    std::memcpy(selectedPath_.data(), folder_.data(), folder_.size());
    if (!slashed) selectedPath_[folder_.size()] = '/';
    selectedPathFolderLength_ = folder_.size() + (slashed ? 0 : 1);
  }
  // The buffer only grows: a path is its first bytes, whatever follows them.
  const std::size_t length = selectedPathFolderLength_ + name.size();
  if (selectedPath_.size() < length) selectedPath_.resize(length);
  std::memcpy(selectedPath_.data() + selectedPathFolderLength_, name.data(), name.size());
  return {selectedPath_.data(), length};
}

}  // namespace tallyrix::platform
