// SPDX-License-Identifier: MIT
#include "fuzz/in_memory_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tallyrix::fuzz {

namespace {

constexpr int linkLimit = 40;  // the kernel's MAXSYMLINKS
constexpr std::size_t descriptorLimit = 256;

// The parts of a path between its slashes, empty ones left out.
std::vector<std::string_view> componentsOf(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    if (end > begin) components.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return components;
}

int fail(int error) {
  errno = error;
  return -1;
}

}  // namespace

InMemoryFileSystem::InMemoryFileSystem() { nodes_.push_back({Kind::Folder, root, "", {}, "", {}}); }

bool InMemoryFileSystem::addFolder(std::string_view path, Attributes attributes) {
  return add(path, Kind::Folder, attributes, "") >= 0;
}

bool InMemoryFileSystem::addFile(std::string_view path, Attributes attributes) {
  return add(path, Kind::File, attributes, "") >= 0;
}

bool InMemoryFileSystem::addLink(std::string_view path, std::string_view target,
                                 Attributes attributes) {
  return add(path, Kind::Link, attributes, target) >= 0;
}

int InMemoryFileSystem::add(std::string_view path, Kind kind, Attributes attributes,
                            std::string_view target) {
  const std::vector<std::string_view> components = componentsOf(path);
  if (components.empty()) return -1;
  for (const std::string_view name : components) {
    if (name == "." || name == ".." || name.size() > nameMax ||
        name.find('\0') != std::string_view::npos) {
      return -1;
    }
  }
  int folder = root;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    int child = findChild(folder, components[i]);
    if (child < 0) {
      child = static_cast<int>(nodes_.size());
      nodes_.push_back({Kind::Folder, folder, std::string(components[i]), {}, "", {}});
      nodes_[static_cast<std::size_t>(folder)].children.push_back(child);
    } else if (kindOf(child) != Kind::Folder) {
      return -1;
    }
    folder = child;
  }
  if (findChild(folder, components.back()) >= 0) return -1;
  const int node = static_cast<int>(nodes_.size());
  nodes_.push_back(
      {kind, folder, std::string(components.back()), attributes, std::string(target), {}});
  nodes_[static_cast<std::size_t>(folder)].children.push_back(node);
  return node;
}

bool InMemoryFileSystem::remove(std::string_view path) {
  const Resolution found = resolve(root, path, false, false);
  if (found.error != 0 || found.node == root) return false;
  detach(found.node);
  std::vector<int> pending{found.node};
  while (!pending.empty()) {
    Node& node = nodes_[static_cast<std::size_t>(pending.back())];
    pending.pop_back();
    node.removed = true;
    pending.insert(pending.end(), node.children.begin(), node.children.end());
    node.children.clear();
  }
  return true;
}

void InMemoryFileSystem::detach(int node) {
  std::vector<int>& siblings =
      nodes_[static_cast<std::size_t>(nodes_[static_cast<std::size_t>(node)].parent)].children;
  std::erase(siblings, node);
}

int InMemoryFileSystem::findChild(int folder, std::string_view name) const {
  for (const int child : nodes_[static_cast<std::size_t>(folder)].children) {
    if (nodes_[static_cast<std::size_t>(child)].name == name) return child;
  }
  return -1;
}

InMemoryFileSystem::Resolution InMemoryFileSystem::resolve(int start, std::string_view path,
                                                           bool followLastLink,
                                                           bool lengthLimited) const {
  if (lengthLimited && path.size() >= pathMax) return {-1, ENAMETOOLONG};
  int linksLeft = linkLimit;
  return walk(start, path, followLastLink, linksLeft);
}

InMemoryFileSystem::Resolution InMemoryFileSystem::walk(int start, std::string_view path,
                                                        bool followLastLink, int& linksLeft) const {
  if (path.empty()) return {-1, ENOENT};
  int at = path.front() == '/' ? root : start;
  const bool trailingSlash = path.back() == '/';
  const std::vector<std::string_view> components = componentsOf(path);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Node& folder = nodes_[static_cast<std::size_t>(at)];
    if (folder.kind != Kind::Folder) return {-1, ENOTDIR};
    if (!folder.attributes.enterable) return {-1, EACCES};
    const std::string_view name = components[i];
    if (name == ".") continue;
    if (name == "..") {  // the parent is still reached from a removed folder
      at = folder.parent;
      continue;
    }
    if (folder.removed) return {-1, ENOENT};
    if (name.size() > nameMax) return {-1, ENAMETOOLONG};
    int child = findChild(at, name);
    if (child < 0) return {-1, ENOENT};
    const bool last = i + 1 == components.size();
    if (kindOf(child) == Kind::Link && (!last || followLastLink || trailingSlash)) {
      if (--linksLeft < 0) return {-1, ELOOP};
      const Resolution target =
          walk(at, nodes_[static_cast<std::size_t>(child)].linkTarget, true, linksLeft);
      if (target.error != 0) return target;
      child = target.node;
    }
    at = child;
  }
  if (trailingSlash && kindOf(at) != Kind::Folder) return {-1, ENOTDIR};
  return {at, 0};
}

std::string InMemoryFileSystem::pathOf(int node) const {
  if (node == root) return "/";
  std::vector<int> chain;
  for (int at = node; at != root; at = nodes_[static_cast<std::size_t>(at)].parent)
    chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += '/';
    path += nodes_[static_cast<std::size_t>(*it)].name;
  }
  return path;
}

bool InMemoryFileSystem::holds(int ancestor, int node) const {
  for (int at = node;; at = nodes_[static_cast<std::size_t>(at)].parent) {
    if (at == ancestor) return true;
    if (at == root) return false;
  }
}

std::vector<std::string> InMemoryFileSystem::nonFolderNames(int folder) const {
  std::vector<std::string> names;
  const Node& node = nodes_[static_cast<std::size_t>(folder)];
  if (!node.attributes.listable || node.removed) return names;
  for (const int child : node.children) {
    if (namesNonFolder(folder, nodes_[static_cast<std::size_t>(child)].name))
      names.push_back(nodes_[static_cast<std::size_t>(child)].name);
  }
  return names;
}

bool InMemoryFileSystem::namesNonFolder(int start, std::string_view path,
                                        bool lengthLimited) const {
  const Resolution entry = resolve(start, path, false, lengthLimited);
  if (entry.error != 0) return false;
  if (kindOf(entry.node) == Kind::Folder) return false;
  if (kindOf(entry.node) != Kind::Link) return true;
  // A dangling link, a loop and a link to a file are listed; a link to a folder is not.
  const Resolution target = resolve(start, path, true, lengthLimited);
  return target.error != 0 || kindOf(target.node) != Kind::Folder;
}

int InMemoryFileSystem::startFolder(int folderFd, std::string_view path) const {
  if (!path.empty() && path.front() == '/') return root;
  if (folderFd == AT_FDCWD) return currentFolder_;
  const auto found = descriptors_.find(folderFd);
  if (found == descriptors_.end() || found->second.node < 0) return fail(EBADF);
  if (kindOf(found->second.node) != Kind::Folder) return fail(ENOTDIR);
  return found->second.node;
}

InMemoryFileSystem::Descriptor* InMemoryFileSystem::descriptor(int fd) {
  const auto found = descriptors_.find(fd);
  return found == descriptors_.end() ? nullptr : &found->second;
}

int InMemoryFileSystem::refuseWrite() {
  ++writeAttempts_;
  return fail(EROFS);
}

int InMemoryFileSystem::openAt(int folderFd, const char* path, int flags) {
  if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0) return refuseWrite();
  const int start = startFolder(folderFd, path);
  if (start < 0) return -1;
  const bool pathOnly = (flags & O_PATH) != 0;
  const Resolution found = resolve(start, path, (flags & O_NOFOLLOW) == 0);
  if (found.error != 0) return fail(found.error);
  const Node& node = nodes_[static_cast<std::size_t>(found.node)];
  if (node.kind == Kind::Link && !pathOnly) return fail(ELOOP);
  if ((flags & O_DIRECTORY) != 0 && node.kind != Kind::Folder) return fail(ENOTDIR);
  if (node.kind == Kind::Folder && !pathOnly && !node.attributes.listable) return fail(EACCES);
  if (descriptors_.size() >= descriptorLimit) return fail(EMFILE);
  const int fd = nextDescriptor_++;
  descriptors_[fd] = Descriptor{found.node, pathOnly, 0, {}};
  return fd;
}

int InMemoryFileSystem::closeDescriptor(int fd) {
  return descriptors_.erase(fd) == 1 ? 0 : fail(EBADF);
}

ssize_t InMemoryFileSystem::readDescriptor(int fd, void*, std::size_t) {
  const Descriptor* open = descriptor(fd);
  if (open == nullptr || open->pathOnly) return fail(EBADF);
  if (open->node < 0) return fail(EAGAIN);  // an inotify instance with no events
  if (kindOf(open->node) == Kind::Folder) return fail(EISDIR);
  return 0;  // files are empty
}

ssize_t InMemoryFileSystem::readDirectoryEntries(int fd, void* buffer, std::size_t size) {
  Descriptor* open = descriptor(fd);
  if (open == nullptr || open->pathOnly) return fail(EBADF);
  if (open->node < 0 || kindOf(open->node) != Kind::Folder) return fail(ENOTDIR);
  const Node& folder = nodes_[static_cast<std::size_t>(open->node)];
  if (folder.removed) return fail(ENOENT);  // as the kernel reads a removed folder
  auto* bytes = static_cast<char*>(buffer);
  std::size_t filled = 0;
  for (;; ++open->nextEntry) {
    const std::size_t index = open->nextEntry;
    if (index >= folder.children.size() + 2) break;
    int node = open->node;
    std::string_view name = ".";
    if (index == 1) {
      node = folder.parent, name = "..";
    } else if (index >= 2) {
      node = folder.children[index - 2];
      name = nodes_[static_cast<std::size_t>(node)].name;
    }
    const std::size_t length = offsetof(dirent64, d_name) + name.size() + 1;
    const std::size_t recordLength = (length + 7) & ~std::size_t{7};
    if (filled + recordLength > size) {
      if (filled == 0) return fail(EINVAL);
      break;
    }
    dirent64 header{};
    header.d_ino = static_cast<ino64_t>(node + 1);
    header.d_off = static_cast<off64_t>(index + 1);
    header.d_reclen = static_cast<unsigned short>(recordLength);
    const Node& entry = nodes_[static_cast<std::size_t>(node)];
    if (entry.attributes.typeUnknown) {
      header.d_type = DT_UNKNOWN;
    } else if (entry.kind == Kind::Folder) {
      header.d_type = DT_DIR;
    } else if (entry.kind == Kind::Link) {
      header.d_type = DT_LNK;
    } else {
      header.d_type = static_cast<unsigned char>(IFTODT(entry.attributes.fileType));
    }
    std::memset(bytes + filled, 0, recordLength);
    std::memcpy(bytes + filled, &header, offsetof(dirent64, d_name));
    std::memcpy(bytes + filled + offsetof(dirent64, d_name), name.data(), name.size());
    filled += recordLength;
  }
  return static_cast<ssize_t>(filled);
}

int InMemoryFileSystem::statAt(int folderFd, const char* path, struct stat* status, int flags) {
  int node = -1;
  if ((flags & AT_EMPTY_PATH) != 0 && path[0] == '\0') {
    if (folderFd == AT_FDCWD) {
      node = currentFolder_;
    } else {
      const Descriptor* open = descriptor(folderFd);
      if (open == nullptr || open->node < 0) return fail(EBADF);
      node = open->node;
    }
  } else {
    const int start = startFolder(folderFd, path);
    if (start < 0) return -1;
    const Resolution found = resolve(start, path, (flags & AT_SYMLINK_NOFOLLOW) == 0);
    if (found.error != 0) return fail(found.error);
    node = found.node;
  }
  const Node& entry = nodes_[static_cast<std::size_t>(node)];
  std::memset(status, 0, sizeof *status);
  status->st_dev = 1;
  status->st_ino = static_cast<ino_t>(node + 1);
  status->st_nlink = 1;
  switch (entry.kind) {
    case Kind::Folder:
      status->st_mode = S_IFDIR | (entry.attributes.listable ? 0444 : 0) |
                        (entry.attributes.enterable ? 0111 : 0) | 0200;
      status->st_nlink = entry.removed ? 0 : 2;
      status->st_size = static_cast<off_t>(4096 * (1 + entry.children.size() / 64));
      break;
    case Kind::File:
      status->st_mode = entry.attributes.fileType | 0644;
      break;
    case Kind::Link:
      status->st_mode = S_IFLNK | 0777;
      status->st_size = static_cast<off_t>(entry.linkTarget.size());
      break;
  }
  return 0;
}

int InMemoryFileSystem::changeDirectory(const char* path) {
  const Resolution found = resolve(currentFolder_, path, true);
  if (found.error != 0) return fail(found.error);
  if (kindOf(found.node) != Kind::Folder) return fail(ENOTDIR);
  if (!attributesOf(found.node).enterable) return fail(EACCES);
  currentFolder_ = found.node;
  return 0;
}

int InMemoryFileSystem::changeDirectoryTo(int folderFd) {
  const Descriptor* open = descriptor(folderFd);
  if (open == nullptr || open->node < 0) return fail(EBADF);
  if (kindOf(open->node) != Kind::Folder) return fail(ENOTDIR);
  if (!attributesOf(open->node).enterable) return fail(EACCES);
  currentFolder_ = open->node;
  return 0;
}

ssize_t InMemoryFileSystem::readLinkAt(int folderFd, const char* path, char* buffer,
                                       std::size_t size) {
  std::string target;
  if (std::string_view(path) == "/proc/self/cwd") {
    target = pathOf(currentFolder_);
    if (!exists(currentFolder_)) target += " (deleted)";
  } else {
    const int start = startFolder(folderFd, path);
    if (start < 0) return -1;
    const Resolution found = resolve(start, path, false);
    if (found.error != 0) return fail(found.error);
    if (kindOf(found.node) != Kind::Link) return fail(EINVAL);
    target = nodes_[static_cast<std::size_t>(found.node)].linkTarget;
  }
  // As readlink: cut to the buffer, no NUL added.
  const std::size_t length = std::min(size, target.size());
  std::memcpy(buffer, target.data(), length);
  return static_cast<ssize_t>(length);
}

char* InMemoryFileSystem::currentDirectory(char* buffer, std::size_t size) {
  if (!exists(currentFolder_)) {
    errno = ENOENT;
    return nullptr;
  }
  const std::string path = pathOf(currentFolder_);
  if (buffer == nullptr) {  // as glibc: a buffer of `size` bytes, or of the path's size
    if (size == 0) size = path.size() + 1;
    buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
  } else if (size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (path.size() + 1 > size) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

int InMemoryFileSystem::inotifyInit(int) {
  if (descriptors_.size() >= descriptorLimit) return fail(EMFILE);
  const int fd = nextDescriptor_++;
  descriptors_[fd] = Descriptor{};
  return fd;
}

int InMemoryFileSystem::inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask) {
  Descriptor* open = descriptor(inotifyFd);
  if (open == nullptr) return fail(EBADF);
  if (open->node >= 0) return fail(EINVAL);
  const Resolution found = resolve(currentFolder_, path, (mask & IN_DONT_FOLLOW) == 0);
  if (found.error != 0) return fail(found.error);
  if ((mask & IN_ONLYDIR) != 0 && kindOf(found.node) != Kind::Folder) return fail(ENOTDIR);
  if (kindOf(found.node) == Kind::Folder && !attributesOf(found.node).listable) return fail(EACCES);
  for (const auto& [watch, node] : open->watchedNodes) {
    if (node == found.node) return watch;
  }
  const int watch = nextWatch_++;
  open->watchedNodes[watch] = found.node;
  return watch;
}

int InMemoryFileSystem::inotifyRemoveWatch(int inotifyFd, int watch) {
  Descriptor* open = descriptor(inotifyFd);
  if (open == nullptr) return fail(EBADF);
  if (open->node >= 0 || open->watchedNodes.erase(watch) == 0) return fail(EINVAL);
  return 0;
}

int InMemoryFileSystem::renameAt(int, const char*, int, const char*, unsigned int) {
  return refuseWrite();
}

// No flag is set: its folders hand their entries over in the order they were made, not in
// the order of a hash of their names.
int InMemoryFileSystem::inodeFlags(int fd, int* flags) {
  const Descriptor* open = descriptor(fd);
  if (open == nullptr || open->pathOnly) return fail(EBADF);
  if (open->node < 0) return fail(ENOTTY);  // an inotify instance
  *flags = 0;
  return 0;
}

}  // namespace tallyrix::fuzz
