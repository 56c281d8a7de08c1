// SPDX-License-Identifier: MIT
// What a walk of a folder tree tells the census of each entry it meets: the facts a
// file system gives about it, for the logic to decide what is counted and what is sized.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tallyrix::stats {

// A file or folder as its file system knows it, whatever name it is reached by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;  // by device, then inode
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& file) const {
    return std::hash<std::uint64_t>{}(file.inode * 0x9e3779b97f4a7c15ull ^ file.device);
  }
};

// An entry's status, where the walk looked it up: of the file a link leads to, where it
// followed the link.
struct EntryStatus {
  std::uint64_t apparentBytes = 0;   // st_size
  std::uint64_t allocatedBytes = 0;  // st_blocks × 512
  FileIdentity file;
  std::uint64_t links = 1;  // names the file has in its file system (st_nlink)
  // Reached by following a symbolic link: the entry is the link, the status its file's.
  bool throughLink = false;
  // For a file reached through a link: the folder that holds a name of the file's own
  // (the end of the link's chain), where the walk could tell.
  std::optional<FileIdentity> homeFolder = std::nullopt;
};

// Takes the entries one walker counts; only that walker calls it.
class CensusEntries {
 public:
  virtual ~CensusEntries() = default;

  // An entry (not a folder) by its name, where its status was not asked for.
  virtual void count(std::string_view name) = 0;

  // An entry with its status.
  virtual void count(std::string_view name, const EntryStatus& status) = 0;
};

}  // namespace tallyrix::stats
