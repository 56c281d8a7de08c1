// SPDX-License-Identifier: MIT
// Reads the entries of a folder without opening any of them: the file type comes from
// the directory entry, and only links and entries of unknown type are looked up.
#pragma once

#include <vector>

#include "platform/files/search_result.h"
#include "platform/text/name_list.h"

namespace tallyrix::platform {

// Appends to `names`, in directory order, every entry of the folder at `folderPath`
// (relative to the current directory, of any length) that is of the kind wanted. Where
// the result is not Complete, errno tells why.
SearchResult searchDirectory(const char* folderPath, EntryKind wanted, NameList& names);

// The same, into one list or several that hold the names together: a big folder that the
// file system hands over in the order of its names' hashes (ext4's indexed folders) is
// read by several threads at once, each its share of the folder into a list of its own.
// `readers` is how many: 0 for as many as the folder's size is worth on the cores this
// process may use; any other number is taken as it is wherever the folder is indexed.
// One list everywhere else, and wherever the shared read does not go as it should.
SearchResult searchDirectoryInParts(const char* folderPath, EntryKind wanted,
                                    std::vector<NameList>& parts, unsigned readers = 0);

// Whether the entry at `path` (of any length) exists and is one the non-folder search
// would list.
bool isNonFolderEntry(const char* path);

}  // namespace tallyrix::platform
