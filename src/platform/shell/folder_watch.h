// SPDX-License-Identifier: MIT
// Watches one folder for entries created, deleted or renamed directly inside it, and
// for the folder itself going away. Writes, attribute and time changes are not seen.
// Uses inotify where it can be had; otherwise the folder's modification time, which the
// owner checks now and then.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyrix::platform {

enum class WatchMode { None, Inotify, ModificationTime };

struct WatchNotice {
  bool contentsChanged = false;
  bool folderGone = false;  // deleted, moved away or unmounted
  // The path names another folder now: one mounted over it, the one a mount over it
  // covered, or one put in its place. It is to be watched and read again by its path.
  bool folderReplaced = false;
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

  // What watching a folder takes from its file system: its look-up and its inotify
  // watches, made by setUp on any thread (a worker: the look-up can wait on a dead
  // mount) and taken in by install on the owner's.
  struct Setup {
    std::string path;
    bool isFolder = false;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modificationTime {};
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    int folderWatch = -1;
    int parentWatch = -1;
    std::string nameInParent;
  };
  // `inotifyFd` is descriptor(), or a duplicate of it.
  static Setup setUp(int inotifyFd, const std::string& path);

  // Watches as `setup` says instead of any folder watched so far. Makes no system call
  // that waits. Returns what the events read while the setup was on its way tell of it.
  WatchNotice install(Setup setup);

  // Removes the watches of a setup that will not be installed, but those in use.
  void discard(const Setup& setup);

  // Watches the folder at `path` (and its parent, for the folder's name going away)
  // instead of any folder watched so far: setUp and install in one.
  WatchMode watch(const std::string& path);
  void stop();
  WatchMode mode() const { return mode_; }

  // The folder watched as it was looked up, for presenceOf on another thread.
  struct Identity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
  };
  // None while nothing is watched.
  std::optional<Identity> identity() const;
  // What the path names now: the same folder, another one, or none that can be looked up.
  enum class Presence { Same, Replaced, Gone };
  static Presence presenceOf(const Identity& identity);

  // What must be looked up of the watched folder before a notice can be told: its
  // look-up may wait on a dead mount, so the owner has it made by look on a worker and
  // gives the answer to takeLook. `told` is what is known without it.
  struct LookRequest {
    std::uint64_t watchNumber = 0;  // which watch it is for: a later one drops the answer
    Identity identity;
    bool stillThere = false;        // whether the path still names the folder
    bool access = false;            // whether its permissions or owners changed
    bool modificationTime = false;  // whether its modification time changed (with access)
    WatchNotice told;

    bool needsLook() const { return stillThere || access || modificationTime; }
    // Adds what a later request asks and tells; a request for a later watch replaces it.
    void merge(const LookRequest& later);
  };
  struct Look {
    LookRequest request;
    bool found = false;  // the path could be looked up
    Presence presence = Presence::Gone;
    struct timespec modificationTime {};
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
  };
  // On any thread; one look-up of the path.
  static Look look(const LookRequest& request);
  // On the owner's thread: what the look tells, with what the request told already;
  // nothing for a look at a folder no longer watched.
  WatchNotice takeLook(const Look& look);

  // Reads every pending event, up to EAGAIN, without looking anything up: what they
  // tell, and what must be looked up first where they may tell of the folder's going or
  // of new permissions. Only for WatchMode::Inotify.
  LookRequest takeEvents();

  // A look for the times no event can tell, such as a mount detached or dead under the
  // folder, or one put over it: whether it can still be looked up as the same folder, or
  // its path now names another.
  LookRequest stillThereLook() const;

  // Whether the owner must look now and then (periodicLook): without inotify, or without
  // the watch on the parent, which alone sees the folder go while it is the process's
  // current directory.
  bool wantsPeriodicCheck() const;
  // The modification time's look without inotify, the still-there look without the
  // parent's watch, none otherwise.
  LookRequest periodicLook() const;

  // The same, with the look made on the calling thread: for one that may wait on the
  // folder's file system, which the window's thread may not.
  WatchNotice readEvents();
  WatchNotice checkStillThere();
  WatchNotice checkModificationTime();
  WatchNotice checkNow();

 private:
  struct Access {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    friend bool operator==(const Access&, const Access&) = default;
  };

  LookRequest requestFor(WatchNotice told) const;
  WatchNotice lookedUpHere(const LookRequest& request);
  void removeInotifyWatches();
  void forgetFolder();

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
  // Counts the folders watched, so that a look made for one is not taken for another.
  std::uint64_t watchNumber_ = 0;
  // Watches that events came for before they were installed: made by a setup still on
  // its way from a worker.
  std::vector<int> unclaimedWatches_;
};

}  // namespace tallyrix::platform
