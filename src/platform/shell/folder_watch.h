// SPDX-License-Identifier: MIT
// Watches one folder for entries created, deleted or renamed directly inside it, and
// for the folder itself going away. Writes, attribute and time changes are not seen.
// Uses inotify where it can be had; otherwise the folder's modification time, which the
// owner checks now and then.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tallyrix::platform {

enum class WatchMode { None, Inotify, ModificationTime };

struct WatchNotice {
  bool contentsChanged = false;
  bool folderGone = false;  // deleted, moved away or unmounted
};

class FolderWatch {
 public:
  // The events that mark the watched folder changed.
  static const std::uint32_t folderMask;

  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The inotify descriptor (non-blocking) to wait on for reading; -1 without inotify.
  int descriptor() const { return inotifyFd_; }

  // Watches the folder at `path` (and its parent, for the folder's name going away)
  // instead of any folder watched so far.
  WatchMode watch(const std::string& path);
  void stop();
  WatchMode mode() const { return mode_; }

  // Reads every pending event, up to EAGAIN. Only for WatchMode::Inotify.
  WatchNotice readEvents();

  // Whether the folder watched can still be looked up as the same folder; for the times
  // no event can tell, such as a mount detached or dead under it.
  WatchNotice checkStillThere() const;

  // Compares the folder's modification time with the one last seen. Only for
  // WatchMode::ModificationTime.
  WatchNotice checkModificationTime();

  // Whether the owner must look now and then (checkNow): without inotify, or without the
  // watch on the parent, which alone sees the folder go while it is the process's
  // current directory.
  bool wantsPeriodicCheck() const;
  WatchNotice checkNow();

 private:
  struct Access {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    friend bool operator==(const Access&, const Access&) = default;
  };

  bool folderStillThere() const;
  bool accessChanged();
  bool addInotifyWatches(const std::string& path);
  void removeInotifyWatches();

  int inotifyFd_;
  WatchMode mode_ = WatchMode::None;
  std::string path_;
  std::string nameInParent_;
  int folderWatch_ = -1;
  int parentWatch_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  struct timespec modificationTime_ {};
  Access access_;
};

}  // namespace tallyrix::platform
