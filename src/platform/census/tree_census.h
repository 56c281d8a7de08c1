// SPDX-License-Identifier: MIT
// A census of a folder tree: every entry below a folder that is not a folder itself, each
// handed by its name to a counter, on every core. Each folder is read once, through a
// descriptor opened relative to its parent's; no path is built but for an error message,
// and nothing is kept of an entry once it is counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrix::platform {

struct EntryStatus {
  std::uint64_t apparentBytes;   // st_size
  std::uint64_t allocatedBytes;  // st_blocks × 512
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t links;  // names the file has (st_nlink)
};

// Takes the entries one walker counts; only that walker calls it.
class EntryCounter {
 public:
  virtual ~EntryCounter() = default;

  // An entry, where its status was not asked for.
  virtual void count(std::string_view name) = 0;

  // An entry with its status (of the file a link leads to, where links are followed).
  virtual void count(std::string_view name, const EntryStatus& status) = 0;
};

// A folder by the folder that lists it and its name there.
struct ListedFolder {
  std::uint64_t parentDevice;
  std::uint64_t parentInode;
  std::string name;
};

struct TreeCensusOptions {
  bool followLinks = false;    // enter links to folders (each folder once) rather than count them
  bool oneFileSystem = false;  // enter no folder on another file system than the root's
  bool withStatus = false;     // look up each entry's status for the counter
  // Folders the walk neither opens, nor looks up, nor counts: with oneFileSystem, the
  // mount points of other file systems below the root, as the mount table has them,
  // since even a look at a dead mount's root may wait for ever.
  std::vector<ListedFolder> notOpened = {};
};

// Figures a census keeps up to date while it runs, to be read from any thread.
struct TreeCensusProgress {
  std::atomic<std::int64_t> entriesCounted{0};
  std::atomic<std::int64_t> foldersLeft{0};  // found and not yet read
};

struct TreeCensusResult {
  std::int64_t foldersRead = 0;
  std::int64_t foldersNotRead = 0;  // could not be opened or read to the end
};

// Told of each folder that could not be read, and of each entry whose status could not
// be had, with its path (`root`, then the names below it joined by "/") and errno. Called
// from any walker, one call at a time.
using CensusProblem = std::function<void(const std::string& path, int error)>;

// Walks the tree at `root` (a path as the user gave it; a link to a folder is entered) on
// one walker per counter, each counter taking what its walker reads. A root that cannot
// be read is one folder not read.
TreeCensusResult censusOfTree(const std::string& root, const TreeCensusOptions& options,
                              const std::vector<EntryCounter*>& counters,
                              const CensusProblem& problem, TreeCensusProgress* progress = nullptr);

}  // namespace tallyrix::platform
