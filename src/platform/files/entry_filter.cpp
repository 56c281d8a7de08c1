// SPDX-License-Identifier: MIT
#include "platform/files/entry_filter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/sys/interrupted_call.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

enum class Kind { Folder, NonFolder, Gone, Unknown };

int statEntry(int folderFd, const char* name, struct stat* status, int flags) {
  return retryingInterrupted([&] { return systemCalls().statAt(folderFd, name, status, flags); });
}

Kind kindOfLinkTarget(int folderFd, const char* name) {
  struct stat target;
  if (statEntry(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) return Kind::Folder;
  return Kind::NonFolder;  // a dangling link or a loop is listed as what it is: a link
}

Kind kindOf(int folderFd, const char* name, unsigned char type) {
  switch (type) {
    case DT_DIR:
      return Kind::Folder;
    case DT_LNK:
      return kindOfLinkTarget(folderFd, name);
    case DT_UNKNOWN: {
      struct stat entry;
      if (statEntry(folderFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name gone since the folder was read is simply left out. Any other failure (EIO,
        // a dead mount) leaves an entry that may or may not be a file: counting it either
        // way would be a guess.
        return errno == ENOENT ? Kind::Gone : Kind::Unknown;
      }
      if (S_ISLNK(entry.st_mode)) return kindOfLinkTarget(folderFd, name);
      return S_ISDIR(entry.st_mode) ? Kind::Folder : Kind::NonFolder;
    }
    default:
      return Kind::NonFolder;
  }
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

void EntryFilter::take(const char* name, unsigned char type, NameList& names) {
  if (isDotOrDotDot(name)) return;
  const Kind kindWanted = wanted_ == EntryKind::Folders ? Kind::Folder : Kind::NonFolder;
  const Kind kind = kindOf(folderFd_, name, type);
  if (kind == kindWanted) {
    names.append(name);
  } else if (kind == Kind::Unknown && unknownEntryError_ == 0) {
    unknownEntryError_ = errno;
  }
}

}  // namespace tallyrix::platform
