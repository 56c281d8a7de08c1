// SPDX-License-Identifier: MIT
#include "platform/filelist/prepared_folder.h"

#include <fcntl.h>

#include <cerrno>
#include <future>
#include <system_error>
#include <vector>

#include "platform/files/current_directory.h"
#include "platform/files/directory_search.h"
#include "platform/files/path_parts.h"
#include "platform/sys/system_calls.h"
#include "platform/threads/workers.h"

namespace tallyrix::platform {

namespace {

// A folder that can be entered but not listed refuses access, and one removed while it
// is the current directory, or while it is read, has no entries left (ENOENT): both hold
// nothing to count. Any other failure (an I/O error, a dead mount, no descriptors left)
// leaves the files unknown, and an empty list would be a wrong count.
bool holdsNothingToList(int error) { return error == EACCES || error == EPERM || error == ENOENT; }

}  // namespace

SharedDescriptor openCurrentDirectory() {
  const int fd = systemCalls().openAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? nullptr : std::make_shared<const Descriptor>(fd);
}

FolderListing readListing(const Collation& collation) {
  FolderListing listing;
  // A big folder may come in parts, read side by side: the sort puts them together.
  std::vector<NameList> parts;
  const SearchResult result = searchDirectoryInParts(".", EntryKind::NonFolders, parts);
  if (result != SearchResult::Complete) {
    const int error = errno;
    // An entry of unknown type makes the count unknown, whatever the reason.
    if (result == SearchResult::EntryUnknown || !holdsNothingToList(error)) {
      listing.error = error;
    } else if (error != ENOENT) {
      listing.refusal = error;
    }
    return listing;
  }
  listing.names = collation.sortedTogether(std::move(parts));
  dropRepeatedNames(listing.names);
  return listing;
}

PreparedFolder prepareFolder(std::string path, const FileListState& list,
                             const Collation& collation) {
  PreparedFolder prepared;
  prepared.path = std::move(path);
  prepared.revision = list.revision;
  const std::string_view applied = prepared.path;
  if (applied.empty() || applied == list.selectedFullPath) {
    prepared.unchanged = true;
    return prepared;
  }
  // Relative names mean the folder shown, where the list keeps the current directory.
  if (list.folderFd) systemCalls().changeDirectoryTo(list.folderFd->fd());

  PathParts parts = splitPath(applied);
  if (parts.folder.empty()) parts.folder = list.folder;  // a bare name lies in the shown folder
  std::string target;
  if (!parts.lastPart.empty() && isNonFolderEntry(joinPath(parts.folder, parts.lastPart).c_str())) {
    prepared.fileName = parts.lastPart;
    target = parts.folder;
  } else {
    target = parts.lastPart.empty() ? parts.folder : joinPath(parts.folder, parts.lastPart);
  }

  prepared.switches = target != list.folder || list.contentsStale;
  if (prepared.switches) {
    // A folder that cannot be entered leaves the list where it was, read again.
    changeDirectory(list.folder);
    changeDirectory(target);
    try {
      prepared.folder = currentDirectory();
    } catch (const std::system_error& error) {
      // Removed while it is the current directory, the folder keeps the name it had.
      if (error.code() != std::errc::no_such_file_or_directory) {
        prepared.currentDirectoryError = error.code().value();
        return prepared;
      }
    }
  }
  // A file's folder is read even where the list stays on it: the file may have appeared
  // since the list read it.
  if (prepared.switches || prepared.fileName || !list.itemsRead) {
    prepared.listing = readListing(collation);
  }
  if (prepared.switches) prepared.folderFd = openCurrentDirectory();
  return prepared;
}

}  // namespace tallyrix::platform

namespace tallyrix::platform {

PreparedFolder prepareOnAWorker(const std::function<PreparedFolder()>& preparation) {
  std::promise<PreparedFolder> prepared;
  workers::post([&] {
    try {
      prepared.set_value(preparation());
    } catch (...) {
      prepared.set_exception(std::current_exception());
    }
  });
  return prepared.get_future().get();
}

}  // namespace tallyrix::platform
