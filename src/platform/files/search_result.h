// SPDX-License-Identifier: MIT
// What a read of a folder's entries is asked for, and how it ended: shared by the search,
// the entry filter and the hashed read.
#pragma once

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

}  // namespace tallyrix::platform
