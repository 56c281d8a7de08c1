// SPDX-License-Identifier: MIT
#include "platform/files/hashed_folder_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/directory_records.h"
#include "platform/files/entry_filter.h"
#include "platform/sys/descriptor.h"
#include "platform/sys/system_calls.h"
#include "platform/threads/workers.h"

// How ext4 reads an indexed folder, which everything below rests on:
// - The entries come in the order of the hash of their names, and an entry's position is
//   made of its hash: 63 bits of it for a 64-bit process, and 31 bits for a 32-bit one
//   (whose system calls are the compat ones, and whose off_t has 32 bits). Positions
//   only grow along a read; entries whose hashes are equal share one position.
// - Past the last entry the position is the largest there is: 0x7fffffffffffffff, or
//   0x7fffffff for a 32-bit process.
// - A record's d_off is the position of the entry after it (that of the end after the
//   last one), so an entry's own position is the d_off of the record before it.
// - lseek to a position starts the next read at the first entry whose position is at
//   least that, wherever the position falls.
// - An entry made or removed during the read moves no other: a read that goes on sees
//   every entry that was there throughout, each once. A name's hash, and so its position,
//   is the same whenever it is read.

namespace tallyrix::platform {

namespace {

constexpr std::uint64_t endOfFolder = sizeof(long) == 8 ? INT64_MAX : INT32_MAX;

// Smaller than one reader's buffer: a reader reads on to the end of the buffer in which
// its share ends, and the rest is thrown away.
constexpr std::size_t shareBufferSize = 1 << 17;

// Indexed folders of at least this many bytes per reader (some 20,000 entries) read
// faster on several threads than on one.
constexpr off_t folderBytesPerReader = off_t{1} << 20;

// One reader's part of the folder: the entries whose positions lie in [begin, end).
struct Share {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  // The entries it owns of the kind wanted, all but its first.
  NameList names;
  int unknownEntryError = 0;
  // The first entry it read after its lseek, whose own position it cannot see. Where the
  // position after it lies in the share, so does the entry. Where not, the share may hold
  // nothing at all, and the entry lie past it: it is then the next share's first entry
  // too (the first at or past that share's begin). Names are unique in a folder, so the
  // next share's first name tells which: each share keeps its first entry unless it may
  // lie past the share and the next share read it first.
  bool readAny = false;
  std::string firstName;
  unsigned char firstType = DT_UNKNOWN;
  bool firstMayLiePast = false;

  // A reader that failed, or positions that went back or out of range: the folder is
  // not read as the reasoning above says, and one reader reads it again.
  bool failed = false;
};

void readShare(int folderFd, EntryKind wanted, Share& share) {
  int fd = folderFd;  // the first share starts where a fresh descriptor does
  std::unique_ptr<Descriptor> own;
  if (share.begin != 0) {
    fd = systemCalls().openAt(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      share.failed = true;
      return;
    }
    own = std::make_unique<Descriptor>(fd);
    const auto begin = static_cast<off_t>(share.begin);
    if (systemCalls().seekDescriptor(fd, begin, SEEK_SET) != begin) {
      share.failed = true;
      return;
    }
  }
  EntryFilter filter(fd, wanted);
  const auto buffer = std::make_unique_for_overwrite<char[]>(shareBufferSize);
  DirectoryRecords records(fd, buffer.get(), shareBufferSize);
  DirectoryRecord record;
  // The position of the next entry, or where this share's first one is at the least.
  std::uint64_t position = share.begin;
  while (position < share.end && records.next(record)) {
    const auto next = static_cast<std::uint64_t>(record.nextPosition);
    if (record.nextPosition < 0 || next < position || next > endOfFolder) {
      share.failed = true;
      return;
    }
    if (!share.readAny) {
      share.readAny = true;
      share.firstName = record.name;
      share.firstType = record.type;
      share.firstMayLiePast = next >= share.end;
    } else {
      filter.take(record.name, record.type, share.names);  // at `position`, in the share
    }
    position = next;
  }
  if (records.failed()) {
    share.failed = true;
    return;
  }
  share.unknownEntryError = filter.unknownEntryError();
}

}  // namespace

bool readsInHashOrder(int folderFd) {
  int flags = 0;
  return systemCalls().inodeFlags(folderFd, &flags) == 0 && (flags & FS_INDEX_FL) != 0;
}

unsigned readersWorthFor(int folderFd, unsigned most) {
  if (most < 2 || !readsInHashOrder(folderFd)) return 1;
  // An indexed folder's size is the blocks it holds, which is what reading it costs.
  struct stat folder;
  if (systemCalls().statAt(folderFd, "", &folder, AT_EMPTY_PATH) != 0) return 1;
  return static_cast<unsigned>(
      std::clamp<off_t>(folder.st_size / folderBytesPerReader, 1, static_cast<off_t>(most)));
}

std::optional<SearchResult> readInHashShares(int folderFd, EntryKind wanted, unsigned readers,
                                             std::vector<NameList>& parts) {
  std::vector<Share> shares(std::max(readers, 1u));
  const std::uint64_t width = endOfFolder / shares.size();
  for (std::size_t i = 0; i < shares.size(); ++i) {
    shares[i].begin = i * width;
    shares[i].end = i + 1 == shares.size() ? endOfFolder : (i + 1) * width;
  }
  workers::parallelFor(shares.size(), std::min<unsigned>(readers, workers::cores()),
                       [&](std::size_t i) { readShare(folderFd, wanted, shares[i]); });
  for (const Share& share : shares) {
    if (share.failed) return std::nullopt;
  }

  parts.clear();
  parts.reserve(shares.size());
  // The first entry whose kind cannot be learnt, in the order of one reader: share by
  // share, and each share's first entry before the others.
  int unknownEntryError = 0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    Share& share = shares[i];
    const bool nextReadItFirst = i + 1 < shares.size() && shares[i + 1].readAny &&
                                 shares[i + 1].firstName == share.firstName;
    if (share.readAny && !(share.firstMayLiePast && nextReadItFirst)) {
      EntryFilter first(folderFd, wanted);
      first.take(share.firstName.c_str(), share.firstType, share.names);
      if (unknownEntryError == 0) unknownEntryError = first.unknownEntryError();
    }
    if (unknownEntryError == 0) unknownEntryError = share.unknownEntryError;
    parts.push_back(std::move(share.names));
  }
  if (unknownEntryError == 0) return SearchResult::Complete;
  errno = unknownEntryError;
  return SearchResult::EntryUnknown;
}

}  // namespace tallyrix::platform
