// SPDX-License-Identifier: MIT
// The count of a whole folder tree by extension: how many entries carry each key and,
// where asked, the bytes they take. Each thread of a walk fills one of its own; they are
// merged when the walk is done. It grows with the number of distinct extensions (and of
// files with several names), never with the number of files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stats/byte_total.h"
#include "stats/ports/lower_case.h"

namespace tallyrix::stats {

// A file's sizes, or the sum of many files'.
struct FileSizes {
  ByteTotal apparentBytes;   // the file's length
  ByteTotal allocatedBytes;  // the blocks it takes on its file system

  FileSizes& operator+=(const FileSizes& other) {
    apparentBytes += other.apparentBytes;
    allocatedBytes += other.allocatedBytes;
    return *this;
  }
  bool operator==(const FileSizes&) const = default;
};

// A file as its file system names it, whatever name it is reached by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class CensusTally {
 public:
  explicit CensusTally(const LowerCasing& lowerCasing) : lowerCasing_(&lowerCasing) {}

  // Counts one entry by its name (not a path).
  void countName(std::string_view name);

  // Counts one entry with its sizes.
  void countName(std::string_view name, const FileSizes& sizes);

  // Counts one name of a file that has several (hard links). Each name counts; the sizes
  // count once per file, under the least key (in bytes) of the names it was seen by, so
  // that the figures do not depend on which name a walk happened to meet first.
  void countLinkedName(std::string_view name, const FileSizes& sizes, FileIdentity file);

  // Adds everything `other` counted, as if this tally had counted it.
  void mergeFrom(const CensusTally& other);

  // Entries counted, every name once.
  std::int64_t entryCount() const { return entryCount_; }

  // One row per key, the key lower-cased: entries and bytes under it.
  struct KeyFigures {
    std::string key;
    std::int64_t count = 0;
    FileSizes sizes;
  };
  // In no particular order.
  std::vector<KeyFigures> figuresByKey() const;

 private:
  // Counted under the extension as the name spells it: names repeat a handful of
  // spellings, and each spelling is lower-cased once, when the figures are taken.
  struct Spelling {
    std::uint32_t offset;  // in spellingBytes_
    std::uint32_t length;
    std::uint64_t hash;
    std::int64_t count;
    FileSizes sizes;
  };
  Spelling& spellingOf(std::string_view extension);
  Spelling& insert(std::string_view extension, std::uint64_t hash, std::size_t slot);
  void growSlots();
  std::string_view textOf(const Spelling& spelling) const {
    return std::string_view(spellingBytes_).substr(spelling.offset, spelling.length);
  }

  struct LinkedFile {
    std::string key;  // lower-cased
    FileSizes sizes;
  };
  struct IdentityHash {
    std::size_t operator()(const FileIdentity& file) const {
      return std::hash<std::uint64_t>{}(file.inode * 0x9e3779b97f4a7c15ull ^ file.device);
    }
  };
  void noteLinkedFile(FileIdentity file, std::string key, const FileSizes& sizes);
  std::string lowerCased(std::string_view text) const;

  std::vector<Spelling> spellings_;
  std::string spellingBytes_;
  std::vector<std::uint32_t> slots_;  // index + 1 into spellings_, 0 where free
  std::unordered_map<FileIdentity, LinkedFile, IdentityHash> linkedFiles_;
  std::int64_t entryCount_ = 0;
  const LowerCasing* lowerCasing_;
};

}  // namespace tallyrix::stats
