// SPDX-License-Identifier: MIT
#include "platform/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/descriptor.h"
#include "platform/interrupted_call.h"
#include "platform/long_path.h"
#include "platform/system_calls.h"

namespace tallyrix::platform {

namespace {

// Large reads: a folder of a million entries takes a few hundred calls, not tens of
// thousands.
constexpr std::size_t readBufferSize = 1 << 20;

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

SearchResult searchDirectory(const char* folderPath, EntryKind wanted, NameList& names) {
  const int fd = openLongPath(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SearchResult::NotOpened;
  const Descriptor closer{fd};  // keeps errno, which tells why the search stopped
  const Kind kindWanted = wanted == EntryKind::Folders ? Kind::Folder : Kind::NonFolder;
  int unknownEntryError = 0;

  const auto buffer = std::make_unique_for_overwrite<char[]>(readBufferSize);
  for (;;) {
    const ssize_t filled = retryingInterrupted(
        [&] { return systemCalls().readDirectoryEntries(fd, buffer.get(), readBufferSize); });
    if (filled < 0) return SearchResult::CutShort;
    if (filled == 0) {
      if (unknownEntryError == 0) return SearchResult::Complete;
      errno = unknownEntryError;
      return SearchResult::EntryUnknown;
    }
    for (ssize_t offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (isDotOrDotDot(name)) continue;
      const Kind kind = kindOf(fd, name, entry->d_type);
      if (kind == kindWanted) {
        names.append(name);
      } else if (kind == Kind::Unknown && unknownEntryError == 0) {
        unknownEntryError = errno;
      }
    }
  }
}

bool isNonFolderEntry(const char* path) {
  struct stat entry;
  if (statLongPath(path, &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(entry.st_mode)) return !S_ISDIR(entry.st_mode);
  struct stat target;
  return !(statLongPath(path, &target, 0) == 0 && S_ISDIR(target.st_mode));
}

}  // namespace tallyrix::platform
