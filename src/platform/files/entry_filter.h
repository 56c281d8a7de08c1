// SPDX-License-Identifier: MIT
// Picks, from the records a directory read (getdents64) hands over, the entries of the
// kind a search wants: the type comes from the record, and only links and entries of
// unknown type are looked up.
#pragma once

#include "platform/files/search_result.h"
#include "platform/text/name_list.h"

namespace tallyrix::platform {

class EntryFilter {
 public:
  // `folderFd` is the folder the names are read from.
  EntryFilter(int folderFd, EntryKind wanted) : folderFd_(folderFd), wanted_(wanted) {}

  // Appends `name`, of directory type `type`, to `names` where it is of the kind wanted;
  // "." and ".." never are.
  void take(const char* name, unsigned char type, NameList& names);

  // The errno of the first entry whose kind could not be learnt (an I/O error, a dead
  // mount); 0 where there was none.
  int unknownEntryError() const { return unknownEntryError_; }

 private:
  int folderFd_;
  EntryKind wanted_;
  int unknownEntryError_ = 0;
};

}  // namespace tallyrix::platform
