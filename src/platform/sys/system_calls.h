// SPDX-License-Identifier: MIT
// The system calls beneath the platform layer, behind one interface: the program uses the
// real ones, and a test can put in their place a subclass that fails some of them on
// demand (EIO, ENOTCONN, EMFILE, ...), faults that real folders cannot show when asked.
// Each call has the system call's own contract: -1 (or null) with errno set on failure.
#pragma once

#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tallyrix::platform {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int openAt(int folderFd, const char* path, int flags);
  virtual int closeDescriptor(int fd);
  virtual ssize_t readDescriptor(int fd, void* buffer, std::size_t size);
  virtual off_t seekDescriptor(int fd, off_t offset, int whence);                // lseek
  virtual ssize_t readDirectoryEntries(int fd, void* buffer, std::size_t size);  // getdents64
  virtual int statAt(int folderFd, const char* path, struct stat* status, int flags);
  virtual int changeDirectory(const char* path);
  virtual int changeDirectoryTo(int folderFd);  // fchdir
  virtual char* currentDirectory(char* buffer, std::size_t size);
  virtual int inotifyInit(int flags);
  virtual int inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask);
  virtual int inotifyRemoveWatch(int inotifyFd, int watch);
  virtual ssize_t readLinkAt(int folderFd, const char* path, char* buffer, std::size_t size);
  virtual int renameAt(int oldFolderFd, const char* oldPath, int newFolderFd, const char* newPath,
                       unsigned int flags);  // renameat2; flags 0 is rename(2)
  // realpath(path, nullptr): the path with every link resolved, in memory the caller
  // frees with free().
  virtual char* resolvePath(const char* path);
  virtual void* mapMemory(void* address, std::size_t size, int protection, int flags, int fd,
                          off_t offset);  // mmap
  virtual int unmapMemory(void* address, std::size_t size);
  virtual int cpuAffinity(pid_t process, std::size_t size, cpu_set_t* set);  // sched_getaffinity
  // ioctl(fd, FS_IOC_GETFLAGS): the inode's flags (FS_INDEX_FL, ...) as the kernel keeps them.
  virtual int inodeFlags(int fd, int* flags);
};

// The calls in use: the real ones unless a test has put others in their place.
SystemCalls& systemCalls();

// Closes `fd` (nothing for a negative one, such as AT_FDCWD) and leaves errno as it was,
// so that a caller still sees why the call before failed.
void closeKeepingErrno(int fd);

// Puts `replacement` in use for as long as it lives, then the calls used before, for
// every thread. For tests: `replacement` must take calls from the platform's workers too.
class SystemCallsReplacement {
 public:
  explicit SystemCallsReplacement(SystemCalls& replacement);
  ~SystemCallsReplacement();
  SystemCallsReplacement(const SystemCallsReplacement&) = delete;
  SystemCallsReplacement& operator=(const SystemCallsReplacement&) = delete;

 private:
  SystemCalls* previous_;
};

}  // namespace tallyrix::platform
