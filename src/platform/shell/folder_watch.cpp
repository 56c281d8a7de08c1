#include "folder_watch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "path_parts.h"
#include "system_calls.h"

namespace tallyrix::platform {

namespace {

constexpr std::uint32_t parentMask =
    IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr std::uint32_t selfGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The path with every link resolved, so that a link to a folder watches the folder.
std::string resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

const std::uint32_t FolderWatch::folderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                              IN_DONT_FOLLOW;

FolderWatch::FolderWatch() : inotifyFd_(systemCalls().inotifyInit(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (inotifyFd_ >= 0) systemCalls().closeDescriptor(inotifyFd_);
}

WatchMode FolderWatch::watch(const std::string& path) {
  stop();
  struct stat status;
  if (systemCalls().statAt(AT_FDCWD, path.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode))
    return mode_;
  path_ = path;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  modificationTime_ = status.st_mtim;
  mode_ = addInotifyWatches(path) ? WatchMode::Inotify : WatchMode::ModificationTime;
  return mode_;
}

bool FolderWatch::addInotifyWatches(const std::string& path) {
  if (inotifyFd_ < 0) return false;
  folderWatch_ = systemCalls().inotifyAddWatch(inotifyFd_, resolved(path).c_str(), folderMask);
  if (folderWatch_ < 0) return false;  // EMFILE, ENOSPC, or a folder that cannot be watched
  const PathParts parts = splitPath(path);
  if (!parts.folder.empty() && !parts.lastPart.empty()) {
    nameInParent_ = parts.lastPart;
    // Without it the folder's own deletion may be seen late: the process's current
    // directory keeps it alive. Its absence only delays that, so a failure is let be.
    parentWatch_ = systemCalls().inotifyAddWatch(inotifyFd_, parts.folder.c_str(), parentMask);
  }
  return true;
}

void FolderWatch::removeInotifyWatches() {
  if (folderWatch_ >= 0) systemCalls().inotifyRemoveWatch(inotifyFd_, folderWatch_);
  if (parentWatch_ >= 0 && parentWatch_ != folderWatch_)
    systemCalls().inotifyRemoveWatch(inotifyFd_, parentWatch_);
  folderWatch_ = -1;
  parentWatch_ = -1;
}

void FolderWatch::stop() {
  removeInotifyWatches();
  mode_ = WatchMode::None;
  path_.clear();
  nameInParent_.clear();
}

bool FolderWatch::folderStillThere() const {
  struct stat status;
  return systemCalls().statAt(AT_FDCWD, path_.c_str(), &status, 0) == 0 &&
         S_ISDIR(status.st_mode) && status.st_dev == device_ && status.st_ino == inode_;
}

WatchNotice FolderWatch::readEvents() {
  WatchNotice notice;
  if (inotifyFd_ < 0) return notice;
  bool mayBeGone = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = systemCalls().readDescriptor(inotifyFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t offset = 0; offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (mode_ != WatchMode::Inotify) continue;  // left over from a folder no longer watched
      if (event->mask & IN_Q_OVERFLOW) {
        notice.contentsChanged = true;
        mayBeGone = true;
      } else if (event->wd == folderWatch_) {
        if (event->mask & selfGoneEvents) {
          mayBeGone = true;
        } else {
          notice.contentsChanged = true;
        }
      } else if (event->wd == parentWatch_) {
        const bool ownName = event->len > 0 && nameInParent_ == event->name;
        if ((event->mask & selfGoneEvents) || ownName) mayBeGone = true;
      }
    }
  }
  if (mayBeGone && !folderStillThere()) notice.folderGone = true;
  return notice;
}

WatchNotice FolderWatch::checkModificationTime() {
  WatchNotice notice;
  if (mode_ != WatchMode::ModificationTime) return notice;
  struct stat status;
  if (systemCalls().statAt(AT_FDCWD, path_.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_dev != device_ || status.st_ino != inode_) {
    notice.folderGone = true;
    return notice;
  }
  if (!sameTime(status.st_mtim, modificationTime_)) {
    modificationTime_ = status.st_mtim;
    notice.contentsChanged = true;
  }
  return notice;
}

}  // namespace tallyrix::platform
