// SPDX-License-Identifier: MIT
// A path made ready for the file list ahead of time: every system call that applying the
// path makes (looking the path up, entering the folder, naming it, reading its entries)
// made off the window's thread, their answers kept, the names keyed and sorted. The list
// then takes the path in without a call that could wait on a file system: only fchdir
// to the descriptor the folder was read through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/sys/descriptor.h"
#include "platform/text/collation.h"
#include "platform/text/name_list.h"

namespace tallyrix::platform {

// An open descriptor, closed when the last holder lets go.
using SharedDescriptor = std::shared_ptr<const Descriptor>;

// The file list as a preparation starts from it, taken on the window's thread.
struct FileListState {
  std::string folder;         // the folder shown
  SharedDescriptor folderFd;  // the same folder, opened (O_PATH)
  bool contentsStale = false;
  bool itemsRead = false;
  std::string selectedFullPath;
  // Counts the list's changes: a preparation fits the list only while it is unchanged.
  std::uint64_t revision = 0;
};

// The entries of a folder as the list holds them: sorted, each once; or why they cannot be
// had (an errno other than those that mean "nothing to list").
struct FolderListing {
  NameList names;
  int error = 0;
  // Where the folder could be entered but refused its listing (EACCES, EPERM): it lists as
  // empty, and this says why, for a caller that names such a folder.
  int refusal = 0;
};

struct PreparedFolder {
  std::string path;            // the path applied
  std::uint64_t revision = 0;  // of the list it was made for

  // Nothing to do: an empty path, or the path of the file selected.
  bool unchanged = false;
  // The path names this file of its folder, to be selected.
  std::optional<std::string> fileName;
  // The list leaves the folder it shows (or reads it again) for the one below.
  bool switches = false;
  // The new current directory as getcwd names it; none where it has been removed (the
  // list keeps the name it had).
  std::optional<std::string> folder;
  // Where getcwd failed otherwise: applying throws it, and the list forgets its items.
  int currentDirectoryError = 0;
  SharedDescriptor folderFd;
  // The entries of the folder the list ends on, wherever applying may read them.
  std::optional<FolderListing> listing;
};

// Makes every system call applying `path` to a list in state `from` would make, on the
// calling thread, which it moves to other folders (a worker's own current directory; the
// process's where it is called on the window's thread, as applying does).
PreparedFolder prepareFolder(std::string path, const FileListState& from,
                             const Collation& collation);

// Runs `preparation` on a worker and waits for it: for a caller with nothing else to do,
// which still wants the folder read as the window reads it.
PreparedFolder prepareOnAWorker(const std::function<PreparedFolder()>& preparation);

// Reads the entries of the current directory the list lists, sorted, each once.
FolderListing readListing(const Collation& collation);

// The current directory, opened for fchdir and for starting later preparations there.
SharedDescriptor openCurrentDirectory();

}  // namespace tallyrix::platform
