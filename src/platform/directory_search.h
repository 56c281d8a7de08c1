// SPDX-License-Identifier: MIT
// Reads the entries of a folder without opening any of them: the file type comes from
// the directory entry, and only links and entries of unknown type are looked up.
#pragma once

#include "platform/name_list.h"

namespace tallyrix::platform {

enum class EntryKind {
  NonFolders,  // files, links to non-folders, dangling links, fifos, sockets, devices
  Folders,     // subfolders and links to folders, without "." and ".."
};

enum class SearchResult {
  Complete,
  NotOpened,  // the folder could not be opened for reading; nothing was listed
  CutShort,   // reading failed part-way; the entries read until then were listed
  // The folder was read whole, but the type of some entry could not be learnt (an I/O
  // error, a dead mount): the entries whose type was learnt were listed.
  EntryUnknown,
};

// Appends to `names`, in directory order, every entry of the folder at `folderPath`
// (relative to the current directory, of any length) that is of the kind wanted. Where
// the result is not Complete, errno tells why.
SearchResult searchDirectory(const char* folderPath, EntryKind wanted, NameList& names);

// Whether the entry at `path` (of any length) exists and is one the non-folder search
// would list.
bool isNonFolderEntry(const char* path);

}  // namespace tallyrix::platform
