// SPDX-License-Identifier: MIT
// What an entry of a folder is, from the type its directory record gives: only links and
// entries of unknown type are looked up, relative to the folder's descriptor. And the
// filter that picks, from a folder's records, the entries of the kind a search wants.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include "platform/files/search_result.h"
#include "platform/text/name_list.h"

namespace tallyrix::platform {

enum class EntryType {
  Folder,     // a folder, or a link to one where links are followed
  NonFolder,  // anything else: a link not followed, a dangling link or a loop of links too
  Gone,       // removed since the folder was read
  Unknown,    // its look-up failed otherwise (an I/O error, a dead mount); errno tells why
};

struct TypedEntry {
  EntryType type;
  // A link was followed to its target: a folder reached through it, or a non-folder whose
  // status is its target's.
  bool throughLink = false;
  bool haveStatus = false;  // the look-up left the entry's status (its target's, through a link)
};

// The look-ups of typeOfEntry, for the entries whose record's type does not tell.
TypedEntry lookUpTypeOfEntry(int folderFd, const char* name, unsigned char recordType,
                             bool followLinks, struct stat& status);

// The entry `name` of the folder at `folderFd`, of record type `recordType`; `status` is
// left as the look-up found it, where there was one.
inline TypedEntry typeOfEntry(int folderFd, const char* name, unsigned char recordType,
                              bool followLinks, struct stat& status) {
  if (recordType == DT_DIR) return {EntryType::Folder};
  if (recordType == DT_UNKNOWN || (recordType == DT_LNK && followLinks)) {
    return lookUpTypeOfEntry(folderFd, name, recordType, followLinks, status);
  }
  return {EntryType::NonFolder};
}

// Lists the entries a search wants: links are followed, so that a link to a folder is a
// folder, and a dangling one a non-folder.
class EntryFilter {
 public:
  // `folderFd` is the folder the names are read from.
  EntryFilter(int folderFd, EntryKind wanted) : folderFd_(folderFd), wanted_(wanted) {}

  // Appends `name`, of directory type `type`, to `names` where it is of the kind wanted.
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
