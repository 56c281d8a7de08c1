// SPDX-License-Identifier: MIT
#include "tests/support/injected_faults.h"

#include <cerrno>

namespace tallyrix::testing {

// Stands between the code under test and the real system calls. Each overridden call except
// closing first asks failsNow, giving the path it was called with or, for a descriptor, the one
// openAt remembered; it then either returns its failure value with errno set or passes on to the
// base class. Faults, holds, counts and notes share one mutex, which is released before the real
// call is made, so a slow call doesn't block other threads.
void InjectedFaults::fail(Call call, int error, std::string pathPart, int skip, int times) {
  const std::lock_guard lock(mutex_);
  faults_.push_back({call, error, std::move(pathPart), skip, times});
}

// Only the faults go; holds, counts and notes stay as they are.
void InjectedFaults::clear() {
  const std::lock_guard lock(mutex_);
  faults_.clear();
}

void InjectedFaults::hold(Call call, std::string pathPart) {
  const std::lock_guard lock(mutex_);
  holds_.push_back({call, std::move(pathPart)});
}

// Drops every hold at once, whatever its kind or path, so all waiting calls must be woken to check
// again.
void InjectedFaults::release() {
  const std::lock_guard lock(mutex_);
  holds_.clear();
  released_.notify_all();
}

int InjectedFaults::heldCount() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

int InjectedFaults::callCount(Call call) const {
  const std::lock_guard lock(mutex_);
  const auto found = callCounts_.find(call);
  return found == callCounts_.end() ? 0 : found->second;
}

// One thread is noted at a time: a new call replaces the thread and discards the earlier notes.
void InjectedFaults::noteCallsOn(std::thread::id thread) {
  const std::lock_guard lock(mutex_);
  notedThread_ = thread;
  noted_.clear();
}

std::vector<InjectedFaults::NotedCall> InjectedFaults::notedCalls() const {
  const std::lock_guard lock(mutex_);
  return noted_;
}

// The call is counted and noted before any wait, so a held call already shows in callCount and
// notedCalls.
bool InjectedFaults::failsNow(Call call, const std::string& path) {
  std::unique_lock lock(mutex_);
  ++callCounts_[call];
  if (notedThread_ == std::this_thread::get_id()) noted_.push_back({call, path});
  const auto holdsThis = [&] {
    for (const Hold& hold : holds_) {
      if (hold.call == call && path.find(hold.pathPart) != std::string::npos) return true;
    }
    return false;
  };
  if (holdsThis()) {
    ++held_;
    // Waiting gives up the mutex, which lets release() and calls on other threads proceed. The
    // holds are searched again on waking, so a matching hold added in the meantime keeps the call
    // waiting.
    released_.wait(lock, [&] { return !holdsThis(); });
    --held_;
  }
  // Faults are tried in the order they were added, and the first one ready to fail decides. With
  // skip 2 and times 1, two matching calls use up the skip, the third fails and brings times to 0,
  // and later ones pass. A fault still skipping lets the search go on to the next.
  for (Fault& fault : faults_) {
    if (fault.call != call || fault.times == 0) continue;
    if (!fault.pathPart.empty() && path.find(fault.pathPart) == std::string::npos) continue;
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    if (fault.times > 0) --fault.times;
    errno = fault.error;
    return true;
  }
  return false;
}

// Gives a copy, since another thread may change the map once the lock is gone. An unknown
// descriptor gives an empty path, which matches only faults and holds with an empty `pathPart`.
std::string InjectedFaults::pathOf(int fd) const {
  const std::lock_guard lock(mutex_);
  const auto found = openPaths_.find(fd);
  return found == openPaths_.end() ? std::string() : found->second;
}

int InjectedFaults::openAt(int folderFd, const char* path, int flags) {
  if (failsNow(Call::OpenAt, path)) return -1;
  const int fd = SystemCalls::openAt(folderFd, path, flags);
  if (fd >= 0) {
    const std::lock_guard lock(mutex_);
    // Assignment replaces any old entry, as the kernel reuses descriptor numbers. The path is kept
    // as passed, so it may be relative to `folderFd`.
    openPaths_[fd] = path;
  }
  return fd;
}

int InjectedFaults::closeDescriptor(int fd) {
  {
    // The entry must go before the real close: afterwards another thread's openAt could get the
    // same number, and a late erase would drop its path.
    const std::lock_guard lock(mutex_);
    openPaths_.erase(fd);
  }
  return SystemCalls::closeDescriptor(fd);
}

ssize_t InjectedFaults::readDescriptor(int fd, void* buffer, std::size_t size) {
  // pathOf has released the mutex by the time failsNow locks it; holding it across both would
  // deadlock, as std::mutex isn't recursive.
  if (failsNow(Call::ReadDescriptor, pathOf(fd))) return -1;
  return SystemCalls::readDescriptor(fd, buffer, size);
}

off_t InjectedFaults::seekDescriptor(int fd, off_t offset, int whence) {
  if (failsNow(Call::SeekDescriptor, pathOf(fd))) return -1;
  return SystemCalls::seekDescriptor(fd, offset, whence);
}

ssize_t InjectedFaults::readDirectoryEntries(int fd, void* buffer, std::size_t size) {
  if (failsNow(Call::ReadDirectoryEntries, pathOf(fd))) return -1;
  return SystemCalls::readDirectoryEntries(fd, buffer, size);
}

int InjectedFaults::statAt(int folderFd, const char* path, struct stat* status, int flags) {
  if (failsNow(Call::StatAt, path)) return -1;
  return SystemCalls::statAt(folderFd, path, status, flags);
}

int InjectedFaults::changeDirectory(const char* path) {
  if (failsNow(Call::ChangeDirectory, path)) return -1;
  return SystemCalls::changeDirectory(path);
}

int InjectedFaults::changeDirectoryTo(int folderFd) {
  if (failsNow(Call::ChangeDirectoryTo, pathOf(folderFd))) return -1;
  return SystemCalls::changeDirectoryTo(folderFd);
}

char* InjectedFaults::currentDirectory(char* buffer, std::size_t size) {
  if (failsNow(Call::CurrentDirectory, {})) return nullptr;
  return SystemCalls::currentDirectory(buffer, size);
}

int InjectedFaults::inotifyInit(int flags) {
  if (failsNow(Call::InotifyInit, {})) return -1;
  return SystemCalls::inotifyInit(flags);
}

int InjectedFaults::inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask) {
  if (failsNow(Call::InotifyAddWatch, path)) return -1;
  return SystemCalls::inotifyAddWatch(inotifyFd, path, mask);
}

int InjectedFaults::renameAt(int oldFolderFd, const char* oldPath, int newFolderFd,
                             const char* newPath, unsigned int flags) {
  // Only the old path is matched and noted; a `pathPart` found only in the new one has no effect.
  if (failsNow(Call::RenameAt, oldPath)) return -1;
  return SystemCalls::renameAt(oldFolderFd, oldPath, newFolderFd, newPath, flags);
}

char* InjectedFaults::resolvePath(const char* path) {
  if (failsNow(Call::ResolvePath, path)) return nullptr;
  return SystemCalls::resolvePath(path);
}

ssize_t InjectedFaults::readLinkAt(int folderFd, const char* path, char* buffer, std::size_t size) {
  if (failsNow(Call::ReadLinkAt, path)) return -1;
  return SystemCalls::readLinkAt(folderFd, path, buffer, size);
}

int InjectedFaults::inodeFlags(int fd, int* flags) {
  if (failsNow(Call::InodeFlags, pathOf(fd))) return -1;
  return SystemCalls::inodeFlags(fd, flags);
}

}  // namespace tallyrix::testing
