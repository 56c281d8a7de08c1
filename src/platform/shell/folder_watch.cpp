// SPDX-License-Identifier: MIT
#include "platform/shell/folder_watch.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/files/long_path.h"
#include "platform/files/path_parts.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

// IN_ATTRIB is there for the folder's own permissions: taken away or given back, they
// change what can be listed, and nothing inside the folder reports that.
constexpr std::uint32_t parentMask =
    IN_DELETE | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr std::uint32_t selfGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The path with every link resolved, so that a link to a folder watches the folder.
std::string resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(systemCalls().resolvePath(path.c_str()), &free);
  return real ? std::string(real.get()) : path;
}

// inotify takes a path the system resolves whole. A longer one is opened piece by piece
// and given as its descriptor's link in /proc, which stands for the folder itself; that
// link must be followed, so IN_DONT_FOLLOW goes (opening has followed links already).
int addWatch(int inotifyFd, const std::string& path, std::uint32_t mask) {
  if (path.size() < PATH_MAX) {
    return systemCalls().inotifyAddWatch(inotifyFd, resolved(path).c_str(), mask);
  }
  const int fd = openLongPath(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const int watch = systemCalls().inotifyAddWatch(inotifyFd, link.c_str(), mask & ~IN_DONT_FOLLOW);
  closeKeepingErrno(fd);
  return watch;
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
  install(setUp(inotifyFd_, path));
  return mode_;
}

FolderWatch::Setup FolderWatch::setUp(int inotifyFd, const std::string& path) {
  Setup setup;
  setup.path = path;
  struct stat status;
  if (statLongPath(path, &status, 0) != 0 || !S_ISDIR(status.st_mode)) return setup;
  setup.isFolder = true;
  setup.device = status.st_dev;
  setup.inode = status.st_ino;
  setup.modificationTime = status.st_mtim;
  setup.mode = status.st_mode;
  setup.owner = status.st_uid;
  setup.group = status.st_gid;
  if (inotifyFd < 0) return setup;
  setup.folderWatch = addWatch(inotifyFd, path, folderMask);
  // EMFILE, ENOSPC, or a folder that cannot be watched: its modification time is looked at.
  if (setup.folderWatch < 0) return setup;
  const PathParts parts = splitPath(path);
  if (!parts.folder.empty() && !parts.lastPart.empty()) {
    setup.nameInParent = parts.lastPart;
    // Without it the folder's own deletion may be seen late: the process's current
    // directory keeps it alive. Its absence only delays that, so a failure is let be.
    setup.parentWatch = addWatch(inotifyFd, parts.folder, parentMask);
  }
  return setup;
}

WatchNotice FolderWatch::install(Setup setup) {
  forgetFolder();
  WatchNotice notice;
  const auto unclaimed = [&](int watch) {
    return watch >= 0 && std::find(unclaimedWatches_.begin(), unclaimedWatches_.end(), watch) !=
                             unclaimedWatches_.end();
  };
  // Events on the folder before its watch was installed came after it was added, and
  // so maybe after the folder was read.
  if (unclaimed(setup.folderWatch)) notice.contentsChanged = true;
  unclaimedWatches_.clear();
  if (!setup.isFolder) return notice;
  path_ = std::move(setup.path);
  device_ = setup.device;
  inode_ = setup.inode;
  modificationTime_ = setup.modificationTime;
  access_ = {setup.mode, setup.owner, setup.group};
  folderWatch_ = setup.folderWatch;
  parentWatch_ = setup.parentWatch;
  nameInParent_ = std::move(setup.nameInParent);
  mode_ = folderWatch_ >= 0 ? WatchMode::Inotify : WatchMode::ModificationTime;
  return notice;
}

void FolderWatch::discard(const Setup& setup) {
  for (const int watch : {setup.folderWatch, setup.parentWatch}) {
    // The kernel gives the same watch for the same folder: it may be one in use.
    if (watch < 0 || watch == folderWatch_ || watch == parentWatch_) continue;
    systemCalls().inotifyRemoveWatch(inotifyFd_, watch);
    if (setup.parentWatch == setup.folderWatch) break;
  }
}

void FolderWatch::removeInotifyWatches() {
  if (folderWatch_ >= 0) systemCalls().inotifyRemoveWatch(inotifyFd_, folderWatch_);
  if (parentWatch_ >= 0 && parentWatch_ != folderWatch_)
    systemCalls().inotifyRemoveWatch(inotifyFd_, parentWatch_);
  folderWatch_ = -1;
  parentWatch_ = -1;
}

void FolderWatch::stop() { forgetFolder(); }

void FolderWatch::forgetFolder() {
  removeInotifyWatches();
  mode_ = WatchMode::None;
  path_.clear();
  nameInParent_.clear();
  ++watchNumber_;
}

std::optional<FolderWatch::Identity> FolderWatch::identity() const {
  if (mode_ == WatchMode::None) return std::nullopt;
  return Identity{path_, device_, inode_};
}

// Any failure counts as gone: a folder that cannot even be looked up (gone, a dead mount
// giving ENOTCONN or EIO, a parent closed to us) cannot be shown either.
FolderWatch::Presence FolderWatch::presenceOf(const Identity& identity) {
  struct stat status;
  if (statLongPath(identity.path, &status, 0) != 0 || !S_ISDIR(status.st_mode)) {
    return Presence::Gone;
  }
  return status.st_dev == identity.device && status.st_ino == identity.inode ? Presence::Same
                                                                             : Presence::Replaced;
}

void FolderWatch::LookRequest::merge(const LookRequest& later) {
  if (later.watchNumber != watchNumber) {
    *this = later;
    return;
  }
  stillThere = stillThere || later.stillThere;
  access = access || later.access;
  modificationTime = modificationTime || later.modificationTime;
  told.contentsChanged = told.contentsChanged || later.told.contentsChanged;
  told.folderGone = told.folderGone || later.told.folderGone;
  told.folderReplaced = told.folderReplaced || later.told.folderReplaced;
}

FolderWatch::LookRequest FolderWatch::requestFor(WatchNotice told) const {
  LookRequest request;
  request.watchNumber = watchNumber_;
  request.identity = {path_, device_, inode_};
  request.told = told;
  return request;
}

// Any failure counts as gone, as for presenceOf.
FolderWatch::Look FolderWatch::look(const LookRequest& request) {
  Look look;
  look.request = request;
  if (!request.needsLook()) return look;
  struct stat status;
  if (statLongPath(request.identity.path, &status, 0) != 0) return look;
  look.found = true;
  look.modificationTime = status.st_mtim;
  look.mode = status.st_mode;
  look.owner = status.st_uid;
  look.group = status.st_gid;
  if (!S_ISDIR(status.st_mode)) {
    look.presence = Presence::Gone;
  } else {
    look.presence =
        status.st_dev == request.identity.device && status.st_ino == request.identity.inode
            ? Presence::Same
            : Presence::Replaced;
  }
  return look;
}

WatchNotice FolderWatch::takeLook(const Look& look) {
  const LookRequest& request = look.request;
  if (request.watchNumber != watchNumber_ || mode_ == WatchMode::None) return {};
  WatchNotice notice = request.told;
  const bool modificationTime = request.modificationTime && mode_ == WatchMode::ModificationTime;
  if (request.stillThere || modificationTime) {
    if (look.presence == Presence::Gone) notice.folderGone = true;
    if (look.presence == Presence::Replaced) notice.folderReplaced = true;
  }
  if (notice.folderGone || notice.folderReplaced || !look.found) return notice;
  // Only the permissions and the owners: a new time on the folder changes nothing shown,
  // except where the time is all that tells of the contents.
  const Access now{look.mode, look.owner, look.group};
  if ((request.access || modificationTime) && now != access_) {
    access_ = now;
    notice.contentsChanged = true;
  }
  if (modificationTime && !sameTime(look.modificationTime, modificationTime_)) {
    modificationTime_ = look.modificationTime;
    notice.contentsChanged = true;
  }
  return notice;
}

WatchNotice FolderWatch::lookedUpHere(const LookRequest& request) {
  return takeLook(look(request));
}

FolderWatch::LookRequest FolderWatch::stillThereLook() const {
  LookRequest request = requestFor({});
  request.stillThere = mode_ != WatchMode::None;
  return request;
}

WatchNotice FolderWatch::checkStillThere() { return lookedUpHere(stillThereLook()); }

FolderWatch::LookRequest FolderWatch::takeEvents() {
  WatchNotice notice;
  if (inotifyFd_ < 0) return requestFor(notice);
  bool mayBeGone = false;
  bool accessMayHaveChanged = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = systemCalls().readDescriptor(inotifyFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t offset = 0; offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        if (mode_ != WatchMode::Inotify) continue;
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
        if (event->mask & selfGoneEvents) {
          mayBeGone = true;
        } else if (ownName) {
          if (event->mask & IN_ATTRIB) {
            accessMayHaveChanged = true;
          } else {
            mayBeGone = true;
          }
        }
      } else if (!(event->mask & IN_IGNORED) &&
                 std::find(unclaimedWatches_.begin(), unclaimedWatches_.end(), event->wd) ==
                     unclaimedWatches_.end()) {
        // Left over from a folder no longer watched, or for one whose watch is on its way.
        unclaimedWatches_.push_back(event->wd);
      }
    }
  }
  LookRequest request = requestFor(notice);
  request.stillThere = mayBeGone && mode_ != WatchMode::None;
  request.access = accessMayHaveChanged && mode_ != WatchMode::None;
  return request;
}

WatchNotice FolderWatch::readEvents() { return lookedUpHere(takeEvents()); }

bool FolderWatch::wantsPeriodicCheck() const {
  return mode_ == WatchMode::ModificationTime ||
         (mode_ == WatchMode::Inotify && parentWatch_ < 0 && !nameInParent_.empty());
}

FolderWatch::LookRequest FolderWatch::periodicLook() const {
  LookRequest request = requestFor({});
  if (mode_ == WatchMode::ModificationTime) {
    request.modificationTime = true;
  } else if (wantsPeriodicCheck()) {
    request.stillThere = true;
  }
  return request;
}

WatchNotice FolderWatch::checkNow() { return lookedUpHere(periodicLook()); }

WatchNotice FolderWatch::checkModificationTime() {
  if (mode_ != WatchMode::ModificationTime) return {};
  return lookedUpHere(periodicLook());
}

}  // namespace tallyrix::platform
