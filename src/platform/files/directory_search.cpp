// SPDX-License-Identifier: MIT
#include "platform/files/directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/files/directory_records.h"
#include "platform/files/entry_filter.h"
#include "platform/files/hashed_folder_read.h"
#include "platform/files/long_path.h"
#include "platform/sys/descriptor.h"
#include "platform/sys/system_calls.h"
#include "platform/threads/workers.h"

namespace tallyrix::platform {

namespace {

// Large reads: a folder of a million entries takes a few hundred calls, not tens of
// thousands.
constexpr std::size_t readBufferSize = 1 << 20;

// The most readers one folder is shared among: past it, a reader saves less than it costs.
constexpr unsigned mostReaders = 8;

// Reads the folder at `fd` from where its position is to its end, on this thread.
SearchResult readEntries(int fd, EntryKind wanted, NameList& names) {
  EntryFilter filter(fd, wanted);
  const auto buffer = std::make_unique_for_overwrite<char[]>(readBufferSize);
  DirectoryRecords records(fd, buffer.get(), readBufferSize);
  DirectoryRecord record;
  while (records.next(record)) filter.take(record.name, record.type, names);
  if (records.failed()) return SearchResult::CutShort;
  if (filter.unknownEntryError() == 0) return SearchResult::Complete;
  errno = filter.unknownEntryError();
  return SearchResult::EntryUnknown;
}

int openFolder(const char* folderPath) {
  return openLongPath(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

SearchResult searchDirectory(const char* folderPath, EntryKind wanted, NameList& names) {
  const int fd = openFolder(folderPath);
  if (fd < 0) return SearchResult::NotOpened;
  const Descriptor closer{fd};  // keeps errno, which tells why the search stopped
  return readEntries(fd, wanted, names);
}

SearchResult searchDirectoryInParts(const char* folderPath, EntryKind wanted,
                                    std::vector<NameList>& parts, unsigned readers) {
  parts.clear();
  const int fd = openFolder(folderPath);
  if (fd < 0) return SearchResult::NotOpened;
  const Descriptor closer{fd};
  if (readers == 0) {
    readers = readersWorthFor(fd, std::min(workers::cores(), mostReaders));
  } else if (readers > 1 && !readsInHashOrder(fd)) {
    readers = 1;
  }
  if (readers > 1) {
    if (const auto result = readInHashShares(fd, wanted, readers, parts)) return *result;
    // Read again from the start, as one reader reads it.
    parts.clear();
    if (systemCalls().seekDescriptor(fd, 0, SEEK_SET) != 0) return SearchResult::CutShort;
  }
  parts.resize(1);
  return readEntries(fd, wanted, parts.front());
}

bool isNonFolderEntry(const char* path) {
  struct stat entry;
  if (statLongPath(path, &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(entry.st_mode)) return !S_ISDIR(entry.st_mode);
  struct stat target;
  return !(statLongPath(path, &target, 0) == 0 && S_ISDIR(target.st_mode));
}

}  // namespace tallyrix::platform
