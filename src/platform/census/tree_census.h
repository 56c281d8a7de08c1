// SPDX-License-Identifier: MIT
// A census of a folder tree: every entry below a folder that is not a folder itself, each
// handed by its name to a counter, on every core. Each folder is read once, through a
// descriptor opened relative to its parent's; no path is built but for an error message,
// and nothing is kept of an entry once it is counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "stats/ports/census_entries.h"

namespace tallyrix::platform {

// A folder by the folder that lists it and its name there.
struct ListedFolder {
  std::uint64_t parentDevice;
  std::uint64_t parentInode;
  std::string name;
};

// One part of a census split over several processes: each walks the folders above the
// split depth, and below it only the subtrees whose path falls to its part.
struct CensusShard {
  unsigned index = 0;  // K, from 0
  unsigned count = 1;  // N
};

struct TreeCensusOptions {
  bool followLinks = false;    // enter links to folders (each folder once) rather than count them
  bool oneFileSystem = false;  // enter no folder on another file system than the root's
  bool withStatus = false;     // look up each entry's status for the counter
  // Folders the walk neither opens, nor looks up, nor counts: with oneFileSystem, the
  // mount points of other file systems below the root, as the mount table has them,
  // since even a look at a dead mount's root may wait for ever.
  std::vector<ListedFolder> notOpened = {};
  // Names (fnmatch patterns) left out with everything below them: no entry, no folder.
  std::vector<std::string> exclude = {};
  // Where set, only this part of the census: the files of the folders above the split
  // depth fall to part 0, and each folder at that depth, with all below it, to the part
  // its path from the root hashes to (shardOf). The depth is the least at which the tree
  // has at least foldersPerShard × N folders, or one below its deepest folder, so that
  // every part, reading the same top of the tree, finds the same one.
  std::optional<CensusShard> shard = std::nullopt;
};

// Folders at the split depth for each part, at the least: enough that the parts come out
// of about one size however unlike the subtrees are.
inline constexpr std::size_t foldersPerShard = 64;

// The part of `count` that a folder at the split depth falls to, by its path from the
// root (its names joined by "/"): FNV-1a of the path's bytes, modulo `count`.
unsigned shardOf(std::string_view relativePath, unsigned count);

// Figures a census keeps up to date while it runs, to be read from any thread.
struct TreeCensusProgress {
  std::atomic<std::int64_t> entriesCounted{0};
  std::atomic<std::int64_t> foldersLeft{0};  // found and not yet read
};

struct TreeCensusResult {
  std::int64_t foldersRead = 0;
  std::int64_t foldersNotRead = 0;  // could not be opened or read to the end
  // Where links are followed: every folder entered, which the walk keeps anyway so as to
  // enter each once.
  std::unordered_set<stats::FileIdentity, stats::FileIdentityHash> foldersEntered;
  // With a shard: the depth it split at (the root's subfolders are at depth 1).
  unsigned splitDepth = 0;
};

// Told of each folder that could not be read, and of each entry whose status could not
// be had, with its path (`root`, then the names below it joined by "/") and errno. Called
// from any walker, one call at a time.
using CensusProblem = std::function<void(const std::string& path, int error)>;

// Walks the tree at `root` (a path as the user gave it; a link to a folder is entered) on
// one walker per counter, each counter taking what its walker reads. An entry's status is
// that of what it names, but where a followed link leads to a file: then the file's, with
// `throughLink` and the folder of the file's own name. A root that cannot be read is one
// folder not read.
TreeCensusResult censusOfTree(const std::string& root, const TreeCensusOptions& options,
                              const std::vector<stats::CensusEntries*>& counters,
                              const CensusProblem& problem, TreeCensusProgress* progress = nullptr);

}  // namespace tallyrix::platform
