// SPDX-License-Identifier: MIT
#include "platform/sys/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/sys/descriptor.h"

namespace tallyrix::platform {

namespace {

// Never destroyed: workers are never joined, and one may still make a call (close a
// descriptor as its job ends, say) while the process ends and destroys its statics.
union RealCalls {
  constexpr RealCalls() : calls() {}
  ~RealCalls() {}
  SystemCalls calls;
};
constinit RealCalls realCalls;
// Read by the workers too.
std::atomic<SystemCalls*> callsInUse = &realCalls.calls;

}  // namespace

int SystemCalls::openAt(int folderFd, const char* path, int flags) {
  return openat(folderFd, path, flags);
}

int SystemCalls::closeDescriptor(int fd) { return close(fd); }

ssize_t SystemCalls::readDescriptor(int fd, void* buffer, std::size_t size) {
  return read(fd, buffer, size);
}

off_t SystemCalls::seekDescriptor(int fd, off_t offset, int whence) {
  return lseek(fd, offset, whence);
}

ssize_t SystemCalls::readDirectoryEntries(int fd, void* buffer, std::size_t size) {
  return getdents64(fd, buffer, size);
}

int SystemCalls::statAt(int folderFd, const char* path, struct stat* status, int flags) {
  return fstatat(folderFd, path, status, flags);
}

int SystemCalls::changeDirectory(const char* path) { return chdir(path); }

int SystemCalls::changeDirectoryTo(int folderFd) { return fchdir(folderFd); }

char* SystemCalls::currentDirectory(char* buffer, std::size_t size) { return getcwd(buffer, size); }

int SystemCalls::inotifyInit(int flags) { return inotify_init1(flags); }

int SystemCalls::inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask) {
  return inotify_add_watch(inotifyFd, path, mask);
}

int SystemCalls::inotifyRemoveWatch(int inotifyFd, int watch) {
  return inotify_rm_watch(inotifyFd, watch);
}

ssize_t SystemCalls::readLinkAt(int folderFd, const char* path, char* buffer, std::size_t size) {
  return readlinkat(folderFd, path, buffer, size);
}

int SystemCalls::renameAt(int oldFolderFd, const char* oldPath, int newFolderFd,
                          const char* newPath, unsigned int flags) {
  return renameat2(oldFolderFd, oldPath, newFolderFd, newPath, flags);
}

char* SystemCalls::resolvePath(const char* path) { return realpath(path, nullptr); }

void* SystemCalls::mapMemory(void* address, std::size_t size, int protection, int flags, int fd,
                             off_t offset) {
  return mmap(address, size, protection, flags, fd, offset);
}

int SystemCalls::unmapMemory(void* address, std::size_t size) { return munmap(address, size); }

int SystemCalls::cpuAffinity(pid_t process, std::size_t size, cpu_set_t* set) {
  return sched_getaffinity(process, size, set);
}

// The kernel reads and writes an int, whatever the request's encoding says (long).
int SystemCalls::inodeFlags(int fd, int* flags) { return ioctl(fd, FS_IOC_GETFLAGS, flags); }

SystemCalls& systemCalls() { return *callsInUse.load(std::memory_order_acquire); }

void closeKeepingErrno(int fd) {
  if (fd < 0) return;
  const int saved = errno;
  systemCalls().closeDescriptor(fd);
  errno = saved;
}

Descriptor::~Descriptor() { closeKeepingErrno(fd_); }

SystemCallsReplacement::SystemCallsReplacement(SystemCalls& replacement)
    : previous_(callsInUse.load()) {
  callsInUse = &replacement;
}

SystemCallsReplacement::~SystemCallsReplacement() { callsInUse = previous_; }

}  // namespace tallyrix::platform
