// SPDX-License-Identifier: MIT
// System calls that fail or wait where a test asks them to and are the real ones
// everywhere else: for the faults a real folder cannot be made to show on demand. Calls
// may come from any thread.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/system_calls.h"

namespace tallyrix::testing {

class InjectedFaults : public platform::SystemCalls {
 public:
  enum class Call {
    OpenAt,
    ReadDescriptor,
    ReadDirectoryEntries,
    StatAt,
    ChangeDirectory,
    ChangeDirectoryTo,
    CurrentDirectory,
    InotifyInit,
    InotifyAddWatch,
    RenameAt,
    ResolvePath,
    ReadLinkAt,
    SeekDescriptor,
    InodeFlags,
  };

  // Makes the calls of kind `call` fail with `error`: those whose path contains `pathPart`
  // (every one, where it is empty), after `skip` of them have gone through, `times` times
  // (for good, where negative). A call on a descriptor has the path it was opened with.
  void fail(Call call, int error, std::string pathPart = {}, int skip = 0, int times = -1);
  void clear();

  // Makes the calls of kind `call` whose path contains `pathPart` wait, on whatever thread
  // makes them, until release() (or until this goes): a slow file system, on demand.
  void hold(Call call, std::string pathPart);
  void release();
  // How many calls are waiting in hold() now.
  int heldCount() const;

  // How many calls of the kind were made while this was in use, failed ones included.
  int callCount(Call call) const;

  // Notes, from now on, every call made on `thread`: which one, and its path.
  struct NotedCall {
    Call call;
    std::string path;
  };
  void noteCallsOn(std::thread::id thread);
  std::vector<NotedCall> notedCalls() const;

  int openAt(int folderFd, const char* path, int flags) override;
  int closeDescriptor(int fd) override;
  ssize_t readDescriptor(int fd, void* buffer, std::size_t size) override;
  off_t seekDescriptor(int fd, off_t offset, int whence) override;
  ssize_t readDirectoryEntries(int fd, void* buffer, std::size_t size) override;
  int statAt(int folderFd, const char* path, struct stat* status, int flags) override;
  int changeDirectory(const char* path) override;
  int changeDirectoryTo(int folderFd) override;
  char* currentDirectory(char* buffer, std::size_t size) override;
  int inotifyInit(int flags) override;
  int inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask) override;
  int renameAt(int oldFolderFd, const char* oldPath, int newFolderFd, const char* newPath,
               unsigned int flags) override;
  char* resolvePath(const char* path) override;
  ssize_t readLinkAt(int folderFd, const char* path, char* buffer, std::size_t size) override;
  int inodeFlags(int fd, int* flags) override;

 private:
  struct Fault {
    Call call;
    int error;
    std::string pathPart;
    int skip;
    int times;
  };

  // True, with errno set, where the call is to fail; waits first where it is held.
  bool failsNow(Call call, const std::string& path);
  std::string pathOf(int fd) const;

  struct Hold {
    Call call;
    std::string pathPart;
  };

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Hold> holds_;
  int held_ = 0;
  std::vector<Fault> faults_;
  std::map<Call, int> callCounts_;
  std::map<int, std::string> openPaths_;
  std::optional<std::thread::id> notedThread_;
  std::vector<NotedCall> noted_;
};

// Puts the faults in use for as long as it lives.
class InjectedFaultsInUse : public InjectedFaults {
 public:
  InjectedFaultsInUse() : replacement_(*this) {}
  ~InjectedFaultsInUse() override { release(); }

 private:
  platform::SystemCallsReplacement replacement_;
};

}  // namespace tallyrix::testing
