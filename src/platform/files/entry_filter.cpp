// SPDX-License-Identifier: MIT
#include "platform/files/entry_filter.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/sys/interrupted_call.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

int statEntry(int folderFd, const char* name, struct stat* status, int flags) {
  return retryingInterrupted([&] { return systemCalls().statAt(folderFd, name, status, flags); });
}

}  // namespace

TypedEntry lookUpTypeOfEntry(int folderFd, const char* name, unsigned char recordType,
                             bool followLinks, struct stat& status) {
  TypedEntry entry{EntryType::NonFolder};
  if (recordType == DT_UNKNOWN) {
    if (statEntry(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // A name gone since the folder was read is simply left out. Any other failure (EIO,
      // a dead mount) leaves an entry that may or may not be a file: counting it either
      // way would be a guess.
      return {errno == ENOENT ? EntryType::Gone : EntryType::Unknown};
    }
    if (S_ISDIR(status.st_mode)) return {EntryType::Folder};
    entry.haveStatus = true;
    if (!S_ISLNK(status.st_mode) || !followLinks) return entry;
  }
  struct stat target;
  if (statEntry(folderFd, name, &target, 0) != 0) return entry;  // a dangling link, a loop
  if (S_ISDIR(target.st_mode)) return {EntryType::Folder, true};
  status = target;
  return {EntryType::NonFolder, true, true};
}

void EntryFilter::take(const char* name, unsigned char type, NameList& names) {
  const EntryType typeWanted =
      wanted_ == EntryKind::Folders ? EntryType::Folder : EntryType::NonFolder;
  struct stat status;
  const EntryType found = typeOfEntry(folderFd_, name, type, true, status).type;
  if (found == typeWanted) {
    names.append(name);
  } else if (found == EntryType::Unknown && unknownEntryError_ == 0) {
    unknownEntryError_ = errno;
  }
}

}  // namespace tallyrix::platform
