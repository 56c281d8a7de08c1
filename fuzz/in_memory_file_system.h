// SPDX-License-Identifier: MIT
// A file system held in memory behind the platform's system-call interface, for fuzzing
// the code above it: folders, files, links and folders that cannot be listed or entered,
// with names of any bytes, resolved as the kernel resolves paths (search permission on
// every folder passed, links followed up to a limit, PATH_MAX and NAME_MAX), and a
// current directory of its own. Nothing can be written through it: every attempt is
// refused with EROFS and counted.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/system_calls.h"

namespace tallyrix::fuzz {

struct EntryAttributes {
  bool listable = true;       // the folder's read permission
  bool enterable = true;      // the folder's search permission
  bool typeUnknown = false;   // its directory entry says DT_UNKNOWN, as some file systems do
  mode_t fileType = S_IFREG;  // for a file: S_IFREG, S_IFIFO, S_IFSOCK, S_IFCHR
};

class InMemoryFileSystem final : public platform::SystemCalls {
 public:
  enum class Kind { Folder, File, Link };

  using Attributes = EntryAttributes;

  static constexpr int root = 0;
  static constexpr int pathMax = 4096;  // PATH_MAX, counting the terminating NUL
  static constexpr int nameMax = 255;

  InMemoryFileSystem();

  // Building the tree, without permission checks. A path is taken from the root; missing
  // folders on the way are made. False (and nothing made) where the path cannot name a
  // new entry: an empty or too long name, ".", "..", a file on the way, an existing name.
  bool addFolder(std::string_view path, Attributes attributes = {});
  bool addFile(std::string_view path, Attributes attributes = {});
  bool addLink(std::string_view path, std::string_view target, Attributes attributes = {});
  // Removes the entry (not following a link) and everything under it.
  bool remove(std::string_view path);

  struct Resolution {
    int node = -1;
    int error = 0;  // errno where the path cannot be resolved
  };
  // As the kernel resolves `path` from the folder `start`. With `lengthLimited` false, the
  // PATH_MAX limit on the whole path is left out: what a chain of calls could reach.
  Resolution resolve(int start, std::string_view path, bool followLastLink,
                     bool lengthLimited = true) const;

  Kind kindOf(int node) const { return nodes_[static_cast<std::size_t>(node)].kind; }
  const Attributes& attributesOf(int node) const {
    return nodes_[static_cast<std::size_t>(node)].attributes;
  }
  bool exists(int node) const { return !nodes_[static_cast<std::size_t>(node)].removed; }
  // The absolute path of an existing entry, as getcwd gives it.
  std::string pathOf(int node) const;
  // Whether `ancestor` is `node` or a folder above it.
  bool holds(int ancestor, int node) const;
  // The names the file list shows for a folder: its entries that are not folders and not
  // links to folders; none where the folder cannot be listed.
  std::vector<std::string> nonFolderNames(int folder) const;
  // Whether the entry that `path` names is one that the non-folder listing would show.
  bool namesNonFolder(int start, std::string_view path, bool lengthLimited = true) const;

  int currentFolder() const { return currentFolder_; }
  void setCurrentFolder(int folder) { currentFolder_ = folder; }
  std::size_t openDescriptorCount() const { return descriptors_.size(); }
  // Whether every descriptor open is one opened with O_PATH on `node`.
  bool onlyPathDescriptorsOn(int node) const {
    for (const auto& [fd, open] : descriptors_) {
      if (!open.pathOnly || open.node != node) return false;
    }
    return true;
  }
  int writeAttempts() const { return writeAttempts_; }

  int openAt(int folderFd, const char* path, int flags) override;
  int closeDescriptor(int fd) override;
  ssize_t readDescriptor(int fd, void* buffer, std::size_t size) override;
  ssize_t readDirectoryEntries(int fd, void* buffer, std::size_t size) override;
  int statAt(int folderFd, const char* path, struct stat* status, int flags) override;
  int changeDirectory(const char* path) override;
  int changeDirectoryTo(int folderFd) override;
  char* currentDirectory(char* buffer, std::size_t size) override;
  // A link of the tree, and /proc/self/cwd as the kernel gives it: the current folder's
  // path, with " (deleted)" after it where the folder has been removed.
  ssize_t readLinkAt(int folderFd, const char* path, char* buffer, std::size_t size) override;
  int inotifyInit(int flags) override;
  int inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask) override;
  int inotifyRemoveWatch(int inotifyFd, int watch) override;
  int renameAt(int oldFolderFd, const char* oldPath, int newFolderFd, const char* newPath,
               unsigned int flags) override;
  int inodeFlags(int fd, int* flags) override;

 private:
  struct Node {
    Kind kind;
    int parent;
    std::string name;
    Attributes attributes;
    std::string linkTarget;
    std::vector<int> children;  // in the order a directory read returns them
    bool removed = false;
  };
  struct Descriptor {
    int node = -1;  // -1 for an inotify instance
    bool pathOnly = false;
    std::size_t nextEntry = 0;        // for directory reads: "." is 0, ".." is 1
    std::map<int, int> watchedNodes;  // for inotify: watch descriptor to node
  };

  int add(std::string_view path, Kind kind, Attributes attributes, std::string_view target);
  int findChild(int folder, std::string_view name) const;
  Resolution walk(int start, std::string_view path, bool followLastLink, int& linksLeft) const;
  // The folder a call's relative path starts from, or -1 with errno set.
  int startFolder(int folderFd, std::string_view path) const;
  Descriptor* descriptor(int fd);
  int refuseWrite();
  void detach(int node);

  std::vector<Node> nodes_;
  std::map<int, Descriptor> descriptors_;
  int nextDescriptor_ = 1000;
  int nextWatch_ = 1;
  int currentFolder_ = root;
  int writeAttempts_ = 0;
};

}  // namespace tallyrix::fuzz
