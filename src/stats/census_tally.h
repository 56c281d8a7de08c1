// SPDX-License-Identifier: MIT
// The count of a whole folder tree by extension: how many entries carry each key and,
// where asked, the bytes they take. Each thread of a walk fills one of its own; they are
// merged when the walk is done. It grows with the number of distinct extensions (and of
// files with several names), never with the number of files.
//
// The census's rule for a file met by more than one name: every name counts, under its
// own key, but the file's bytes count once. A file with several names of its own (hard
// links, st_nlink > 1) is sized under the least key (in bytes) of its own names met, so
// that the figures do not depend on which name a walk met first; one reached only
// through symbolic links, under the least key of those links. A file with one name that
// a followed link leads to is sized by that name where the walk read the folder holding
// it, and otherwise, once, under the least key of the links.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stats/byte_total.h"
#include "stats/ports/census_entries.h"
#include "stats/ports/lower_case.h"
#include "stats/slot_index.h"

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

class CensusTally final : public CensusEntries {
 public:
  explicit CensusTally(const LowerCasing& lowerCasing) : lowerCasing_(&lowerCasing) {}

  // Counts one entry by its name (not a path).
  void count(std::string_view name) override;

  // Counts one entry and sizes it by the rule above.
  void count(std::string_view name, const EntryStatus& status) override;

  // Adds everything `other` counted, as if this tally had counted it.
  void mergeFrom(const CensusTally& other);

  // Once the walk is done: whether it read the folder with this identity, which tells
  // whether a file with one name that a link leads to was met by that name too. Until
  // this is called, no such file is taken to have been.
  using FolderRead = std::function<bool(const FileIdentity& folder)>;
  void settleLinkTargets(const FolderRead& folderRead);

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

  // The files with several names of their own, each once, with the key its bytes are
  // counted under; by device, then inode.
  struct SizedOnce {
    FileIdentity file;
    std::string key;
    FileSizes sizes;
  };
  std::vector<SizedOnce> filesWithSeveralNames() const;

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
  std::string_view textOf(const Spelling& spelling) const {
    return std::string_view(spellingBytes_).substr(spelling.offset, spelling.length);
  }

  // A file met by a name whose bytes count once for the file, not for the name.
  struct Shared {
    std::string ownKey;   // the least key of its own names met (lower-cased)
    std::string linkKey;  // the least key of the links met that lead to it
    bool ownNameMet = false;
    bool linkMet = false;
    bool severalNames = false;  // st_nlink > 1
    std::optional<FileIdentity> homeFolder;
    FileSizes sizes;
  };
  void note(const FileIdentity& file, const Shared& met);
  static const std::string& keyOf(const Shared& shared);
  std::string lowerCased(std::string_view text) const;

  std::vector<Spelling> spellings_;
  std::string spellingBytes_;
  SlotIndex index_;  // positions in spellings_, by spelling
  std::unordered_map<FileIdentity, Shared, FileIdentityHash> shared_;
  std::int64_t entryCount_ = 0;
  const LowerCasing* lowerCasing_;
};

}  // namespace tallyrix::stats
