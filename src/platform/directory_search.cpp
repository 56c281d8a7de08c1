// SPDX-License-Identifier: MIT
#include "platform/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

enum class Kind { Folder, NonFolder, Gone };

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
        // Only a name gone since the folder was read is left out: an entry whose kind the
        // file system cannot tell (EIO, a dead mount) is still one of its entries.
        return errno == ENOENT ? Kind::Gone : Kind::NonFolder;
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

// A folder's size on disk bounds the bytes of its names on the common file systems
// (ext4, xfs, btrfs), so the list is sized once instead of doubling. Room reserved and
// never written costs address space, not memory.
void reserveForFolder(int fd, NameList& names) {
  constexpr off_t largest = off_t{1} << 30;
  struct stat folder;
  if (systemCalls().statAt(fd, "", &folder, AT_EMPTY_PATH) != 0 || folder.st_size <= 0) return;
  const auto bytes = static_cast<std::size_t>(std::min(folder.st_size, largest));
  names.reserve(names.size() + bytes / 16, names.byteCount() + bytes);
}

}  // namespace

SearchResult searchDirectory(const char* folderPath, EntryKind wanted, NameList& names) {
  const int fd = openLongPath(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SearchResult::NotOpened;
  const Descriptor closer{fd};  // keeps errno, which tells why the search stopped
  const Kind kindWanted = wanted == EntryKind::Folders ? Kind::Folder : Kind::NonFolder;
  reserveForFolder(fd, names);

  const auto buffer = std::make_unique_for_overwrite<char[]>(readBufferSize);
  for (;;) {
    const ssize_t filled = retryingInterrupted(
        [&] { return systemCalls().readDirectoryEntries(fd, buffer.get(), readBufferSize); });
    if (filled == 0) return SearchResult::Complete;
    if (filled < 0) return SearchResult::CutShort;
    for (ssize_t offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (isDotOrDotDot(name)) continue;
      if (kindOf(fd, name, entry->d_type) == kindWanted) names.append(name);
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
