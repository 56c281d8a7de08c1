// SPDX-License-Identifier: MIT
#include "platform/shell/selected_folder_controller.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "platform/filelist/prepared_folder.h"
#include "platform/files/path_parts.h"
#include "platform/shell/drives.h"
#include "platform/shell/folder_rename.h"
#include "platform/shell/mount_info.h"

namespace tallyrix::platform {

namespace {

// A duplicate of the inotify descriptor, for a worker that may outlive the controller.
SharedDescriptor duplicateOf(int fd) {
  if (fd < 0) return nullptr;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? nullptr : std::make_shared<const Descriptor>(copy);
}

}  // namespace

// What a worker found out for one preparation.
struct SelectedFolderController::Prepared {
  std::optional<FolderWatch::Setup> watch;  // for a newly selected folder
  bool folderGone = false;                  // a refresh found the folder gone
  bool folderReplaced = false;              // ... or another one under its path
  std::optional<FolderChildren> children;   // the selected node's, read again
  std::optional<PreparedFolder> listing;
  std::exception_ptr error;
};

SelectedFolderController::SelectedFolderController(SelectedFolderCommands& tree, JobRunner& jobs,
                                                   const TimeSource& time,
                                                   const Collation& collation)
    : tree_(tree),
      time_(time),
      collation_(collation),
      driveJobs_(jobs, workersPerDrive,
                 [this](std::exception_ptr error) { tree_.showError(std::move(error)); }) {
  readMountPoints(mountTable_.readText());
}

// The mount whose file system a node's calls wait on, by its mount point: "" for the
// computer. Any mount, a drive or not: a dead one may lie under a folder of a drive.
std::string SelectedFolderController::mountOf(const ShellNode* node) const {
  if (node == nullptr || node->kind() == ShellNodeKind::Computer) return {};
  const std::string path = node->path();
  const std::string* best = nullptr;
  for (const std::string& point : mountPoints_) {
    if (isAtOrUnder(path, point) && (best == nullptr || point.size() > best->size())) {
      best = &point;
    }
  }
  return best == nullptr ? std::string() : *best;
}

void SelectedFolderController::readMountPoints(std::string_view mountTable) {
  mountPoints_.clear();
  for (MountEntry& entry : parseMountInfo(mountTable)) {
    mountPoints_.push_back(std::move(entry.mountPoint));
  }
}

void SelectedFolderController::postFor(const ShellNode* node, DriveJobs::Work work,
                                       std::function<bool()> wanted) {
  driveJobs_.post(mountOf(node), std::move(work), std::move(wanted));
}

template <typename Event>
void SelectedFolderController::guarded(Event&& event) {
  try {
    std::forward<Event>(event)();
  } catch (...) {
    tree_.showError(std::current_exception());
  }
  wakeWhenDue();
}

void SelectedFolderController::nodeSelected(ShellNode* node) {
  guarded([&] {
    if (node == selected_) return;
    // Another selection overtakes a search still on its way; a selection lost with its
    // node (a folder gone from the tree) does not.
    if (node != nullptr) searches_.cancel();
    selected_ = node;
    prepareSelectedFolder(Preparation::NewSelection);
  });
}

// Hands the folder to a worker: watched before it is listed, so that no change in
// between is missed; read again where a change on disk asks for it.
void SelectedFolderController::prepareSelectedFolder(Preparation kind) {
  const LatestRequest::Number number = preparation_.start();
  ancestors_.cancel();
  if (kind == Preparation::NewSelection) {
    pacer_.reset();
    refreshAt_.reset();
    periodicAt_.reset();
    refreshAgain_ = false;
    watch_.stop();
  }
  // What the list holds was kept up to date only while its folder was watched: a folder
  // selected again after one whose preparation never came is read afresh too.
  markContentsStale();

  const ShellNode* node = selected_;
  const bool fileSystemFolder = node != nullptr && node->kind() != ShellNodeKind::Computer;
  const std::string path = fileSystemFolder ? node->path() : std::string();
  std::optional<FolderWatch::Identity> identity;
  if (kind == Preparation::Refresh) identity = watch_.identity();
  const bool watchIt = fileSystemFolder && kind == Preparation::NewSelection;
  const bool rereadChildren =
      fileSystemFolder && node->childrenRead() &&
      (kind == Preparation::Refresh || std::exchange(rereadChildrenOfSelected_, false));
  rereadChildrenOfSelected_ = false;
  busyAt_ = time_.now() + busyAfter;
  if (watchIt) {
    const auto same = std::find_if(selectionsOnTheirWay_.begin(), selectionsOnTheirWay_.end(),
                                   [&](const OnItsWay& earlier) { return earlier.path == path; });
    if (same != selectionsOnTheirWay_.end()) {
      // What it found may be from before this selection: it is read again once shown.
      refreshAgain_ = true;
      return preparation_.resume(same->number);
    }
    selectionsOnTheirWay_.push_back({number, path});
  }
  std::function<PreparedFolder()> listing;
  if (fileList_ != nullptr) listing = fileList_->prepare(selectedFolderPathOf(node));
  const auto forget = [this, number] {
    std::erase_if(selectionsOnTheirWay_, [&](const OnItsWay& on) { return on.number == number; });
  };
  // A preparation that waited for its drive is dropped if overtaken meanwhile.
  const auto wanted = [this, number, forget] {
    if (preparation_.awaits(number)) return true;
    forget();
    return false;
  };
  try {
    postFor(node,
            makePreparation(number, path, identity, watchIt, rereadChildren, std::move(listing),
                            forget),
            wanted);
  } catch (...) {
    forget();
    preparation_.cancel();
    showBusy(false);
    throw;
  }
}

DriveJobs::Work SelectedFolderController::makePreparation(
    LatestRequest::Number number, const std::string& path,
    std::optional<FolderWatch::Identity> identity, bool watchIt, bool rereadChildren,
    std::function<PreparedFolder()> listing, std::function<void()> forget) {
  auto collation = std::make_shared<const Collation>(collation_.clone());
  SharedDescriptor inotify = watchIt ? duplicateOf(watch_.descriptor()) : nullptr;
  return [this, number, path, identity, watchIt, rereadChildren, listing = std::move(listing),
          collation, inotify, forget]() -> JobRunner::Answer {
    auto prepared = std::make_shared<Prepared>();
    try {
      if (identity) {
        const FolderWatch::Presence presence = FolderWatch::presenceOf(*identity);
        prepared->folderGone = presence == FolderWatch::Presence::Gone;
        prepared->folderReplaced = presence == FolderWatch::Presence::Replaced;
      }
      if (!prepared->folderGone && !prepared->folderReplaced) {
        if (watchIt) prepared->watch = FolderWatch::setUp(inotify ? inotify->fd() : -1, path);
        if (rereadChildren) prepared->children = readFolderChildren(path, *collation);
        if (listing) prepared->listing = listing();
      }
    } catch (...) {
      prepared->error = std::current_exception();
    }
    return [this, number, prepared, forget] {
      forget();
      guarded([&] { takePrepared(number, std::move(*prepared)); });
    };
  };
}

void SelectedFolderController::takePrepared(LatestRequest::Number number, Prepared prepared) {
  if (!preparation_.take(number)) {
    if (prepared.watch) discardWatch(*prepared.watch);
    return;  // overtaken by a later selection: never shown
  }
  showBusy(false);
  try {
    showPrepared(prepared);
  } catch (...) {
    tree_.showError(std::current_exception());
  }
  if (refreshAgain_ && !preparation_.awaited()) {
    refreshAgain_ = false;
    refreshSelectedFolder();
  }
}

void SelectedFolderController::showPrepared(Prepared& prepared) {
  if (prepared.watch) {
    // Changes seen before the watch was in place came after it was added, and so maybe
    // after the folder was read: they are followed whatever this preparation found.
    handleNotice(watch_.install(std::move(*prepared.watch)));
    if (watch_.wantsPeriodicCheck()) periodicAt_ = time_.now() + periodicCheck;
  }
  for (const FolderWatch::Setup& overtaken : overtakenWatches_) watch_.discard(overtaken);
  overtakenWatches_.clear();
  if (prepared.error) std::rethrow_exception(prepared.error);
  if (prepared.folderGone) return giveWayToNearestExistingAncestor();
  if (prepared.folderReplaced) return reopenSelectedFolder();
  if (prepared.children && selected_ != nullptr) {
    tree_.setChildren(*selected_, std::move(*prepared.children));
  }
  // The list changed meanwhile (a file was selected in it): its apply would then read the
  // folder again here, on the window's thread. A worker reads it again instead, and the
  // change comes with that.
  if (prepared.listing && fileList_ != nullptr &&
      !fileList_->takePrepared(std::move(*prepared.listing))) {
    return prepareSelectedFolder(Preparation::Refresh);
  }
  tree_.raiseChange();
}

// A later preparation may have been given the same watch (the same folder): only once
// it is installed can the overtaken one's watches be told apart from it.
void SelectedFolderController::discardWatch(const FolderWatch::Setup& setup) {
  if (preparation_.awaited()) {
    overtakenWatches_.push_back(setup);
  } else {
    watch_.discard(setup);
  }
}

void SelectedFolderController::showBusy(bool busy) {
  if (!busy) busyAt_.reset();
  if (busy == showingBusy_) return;
  showingBusy_ = busy;
  tree_.showBusy(busy);
}

void SelectedFolderController::handleNotice(const WatchNotice& notice) {
  if (notice.folderGone) {
    giveWayToNearestExistingAncestor();
  } else if (notice.folderReplaced) {
    reopenSelectedFolder();
  } else if (notice.contentsChanged) {
    const Clock::time_point now = time_.now();
    if (const auto delay = pacer_.changeSeen(now)) refreshAt_ = now + *delay;
  }
}

void SelectedFolderController::markContentsStale() {
  if (fileList_ != nullptr) fileList_->markContentsStale();
}

// The preparation first checks that the folder is still there: the events may be the
// last the folder gave (a queue overflow, or a mount that died under it, says no more
// than that something happened).
void SelectedFolderController::refreshSelectedFolder() {
  refreshAt_.reset();
  pacer_.refreshed(time_.now());
  if (selected_ == nullptr || selected_->kind() == ShellNodeKind::Computer) return;
  if (preparation_.awaited()) {
    refreshAgain_ = true;
    return;
  }
  prepareSelectedFolder(Preparation::Refresh);
}

// The selected path names another folder now (mounted over, or uncovered by an unmount):
// the user still means the path, so it is watched, listed and its subfolders read again
// there, as for a new selection.
void SelectedFolderController::reopenSelectedFolder() {
  markContentsStale();
  rereadChildrenOfSelected_ = true;
  prepareSelectedFolder(Preparation::NewSelection);
}

// The ancestors are looked up on a worker, nearest first; the tree selects the first
// that exists unless it has moved on meanwhile.
void SelectedFolderController::giveWayToNearestExistingAncestor() {
  if (selected_ == nullptr) return;
  std::vector<std::string> paths;
  for (const ShellNode* ancestor : ancestorsOnDrives(*selected_, currentDrives(collation_))) {
    paths.push_back(ancestor->path());
  }
  const LatestRequest::Number number = ancestors_.start();
  postFor(selected_, [this, number, paths = std::move(paths)]() -> JobRunner::Answer {
    std::size_t existing = 0;
    while (existing < paths.size() && !isExistingFolder(paths[existing])) ++existing;
    return [this, number, paths, existing] {
      guarded([&] {
        if (ancestors_.take(number)) selectAncestor(paths, existing);
      });
    };
  });
}

void SelectedFolderController::selectAncestor(const std::vector<std::string>& paths,
                                              std::size_t existing) {
  ShellNode* computer = tree_.computer();
  if (selected_ == nullptr || computer == nullptr) return;
  ShellNode* ancestor = existing < paths.size() ? nodeAt(paths[existing]) : nullptr;
  if (ancestor == nullptr) ancestor = computer;
  markContentsStale();
  rereadChildrenOfSelected_ =
      ancestor->kind() != ShellNodeKind::Computer && ancestor->childrenRead();
  tree_.selectNode(*ancestor);
  // Now that nothing below it is selected, the ancestor loses the folders that went.
  tree_.setChildren(*computer, {driveChildren(currentDrives(collation_)), true});
}

// A node already in the tree, without reading any.
ShellNode* SelectedFolderController::nodeAt(const std::string& path) {
  ShellNode* computer = tree_.computer();
  return computer == nullptr ? nullptr : findNodeForPath(*computer, path, [](ShellNode&) {});
}

void SelectedFolderController::mountTableChanged() {
  guarded([&] { followMountTable(); });
}

void SelectedFolderController::followMountTable() {
  const std::string table = mountTable_.readText();
  readMountPoints(table);
  const std::vector<Drive> drives = drivesFromMountInfo(table, collation_);
  ShellNode* computer = tree_.computer();
  if (computer == nullptr) return;
  if (selected_ != nullptr && selected_->drive() != nullptr) {
    const ShellNode* drive = selected_->drive();
    const bool stays = std::any_of(drives.begin(), drives.end(), [&](const Drive& current) {
      return current.mountPoint == drive->name() && current.kind == drive->driveKind();
    });
    if (!stays) {
      markContentsStale();
      tree_.selectNode(*computer);
    } else {
      // A mount below the drive went (detached lazily, no event reaches the folder), or
      // one came over the folder. The selected node's drive stays among the drives.
      tree_.setChildren(*computer, {driveChildren(drives), true});
      return lookAtFolder(watch_.stillThereLook());
    }
  }
  tree_.setChildren(*computer, {driveChildren(drives), true});
}

void SelectedFolderController::noticesArrived() {
  guarded([&] { lookAtFolder(watch_.takeEvents()); });
}

// A look that needs no look-up is told at once; the others go to a worker, one at a
// time for each watch (a later one waits for it, merged with any other waiting).
void SelectedFolderController::lookAtFolder(const FolderWatch::LookRequest& request) {
  if (!request.needsLook()) return handleNotice(watch_.takeLook({request}));
  if (lookOnItsWay_ == request.watchNumber) {
    if (nextLook_) {
      nextLook_->merge(request);
    } else {
      nextLook_ = request;
    }
    return;
  }
  lookOnItsWay_ = request.watchNumber;
  nextLook_.reset();
  postFor(selected_, [this, request]() -> JobRunner::Answer {
    return [this, look = FolderWatch::look(request)] { guarded([&] { takeLook(look); }); };
  });
}

void SelectedFolderController::takeLook(const FolderWatch::Look& look) {
  if (lookOnItsWay_ == look.request.watchNumber) lookOnItsWay_.reset();
  try {
    handleNotice(watch_.takeLook(look));
  } catch (...) {
    tree_.showError(std::current_exception());
  }
  if (nextLook_ && !lookOnItsWay_) {
    const FolderWatch::LookRequest next = *nextLook_;
    nextLook_.reset();
    lookAtFolder(next);
  }
}

void SelectedFolderController::timeReached() {
  wakeAsked_ = false;  // the wake-up asked for has come, maybe a little early
  guarded([&] {
    const Clock::time_point now = time_.now();
    if (busyAt_ && *busyAt_ <= now) {
      busyAt_.reset();
      showBusy(true);
    }
    if (periodicAt_ && *periodicAt_ <= now) {
      periodicAt_ = now + periodicCheck;
      lookAtFolder(watch_.periodicLook());
    }
    if (refreshAt_ && *refreshAt_ <= now) refreshSelectedFolder();
  });
}

void SelectedFolderController::wakeWhenDue() {
  std::optional<Clock::time_point> next;
  for (const auto& at : {refreshAt_, busyAt_, periodicAt_}) {
    if (at && (!next || *at < *next)) next = at;
  }
  if (wakeAsked_ && next == wakingAt_) return;
  wakeAsked_ = true;
  wakingAt_ = next;
  tree_.wakeAt(next);
}

// The folder is renamed on a worker (its file system may wait); the tree follows, or the
// error box tells why not, when the answer comes.
void SelectedFolderController::renameAsked(ShellNode& node, std::string newName) {
  guarded([&] {
    postFor(&node,
            [this, oldPath = node.path(), newName = std::move(newName)]() -> JobRunner::Answer {
              std::exception_ptr error;
              try {
                renameFolderInPlace(oldPath, newName);
              } catch (...) {
                error = std::current_exception();
              }
              return [this, oldPath, newName, error] {
                guarded([&] { takeRenamed(oldPath, newName, error); });
              };
            });
  });
}

void SelectedFolderController::takeRenamed(const std::string& oldPath, const std::string& newName,
                                           std::exception_ptr error) {
  if (error) std::rethrow_exception(error);
  // Gone from the tree, or moved with a folder above it, meanwhile: the next read of its
  // parent shows it as it is.
  ShellNode* node = nodeAt(oldPath);
  if (node == nullptr || node->kind() != ShellNodeKind::Folder) return;
  const bool selectionMoved = selected_ != nullptr && selected_->isAtOrUnder(node);
  tree_.renameNode(*node, newName);
  if (selectionMoved) {
    // The selected folder has a new path: watch it there and show it under its new name.
    prepareSelectedFolder(Preparation::NewSelection);
  }
}

LatestRequest::Number SelectedFolderController::findFolder(std::string path) {
  const LatestRequest::Number number = searches_.start();
  searchPath_ = std::move(path);
  searchRead_.clear();
  guarded([&] { continueSearch(); });
  return number;
}

// Goes down the nodes already read as far as they lead; the first that must be read
// (again) first is read on a worker, and the search goes on when it has arrived. The
// computer's drives come from the mount table, which never waits.
void SelectedFolderController::continueSearch() {
  ShellNode* computer = tree_.computer();
  if (computer == nullptr) return searches_.cancel();
  ShellNode* unread = nullptr;
  ShellNode* node = findNodeForPath(*computer, searchPath_, [&](ShellNode& toRead) {
    if (toRead.kind() == ShellNodeKind::Computer) {
      return tree_.setChildren(toRead, readChildren(toRead, collation_));
    }
    const std::string path = toRead.path();
    const bool readForThis =
        std::find(searchRead_.begin(), searchRead_.end(), path) != searchRead_.end();
    if (unread == nullptr && !readForThis) unread = &toRead;
  });
  const LatestRequest::Number number = searches_.last();
  if (node != nullptr) {
    searches_.take(number);
    lastFound_ = number;
    tree_.expandDownTo(*node);
    tree_.selectNode(*node);
    return;
  }
  if (unread == nullptr) return searches_.cancel();  // no node leads there
  std::string path = unread->path();
  searchRead_.push_back(path);
  auto collation = std::make_shared<const Collation>(collation_.clone());
  postFor(unread, [this, number, path = std::move(path), collation]() -> JobRunner::Answer {
    FolderChildren children{{}, false};
    try {
      children = readFolderChildren(path, *collation);
    } catch (...) {
      // Out of memory: as a folder not read to its end, which keeps what it showed.
    }
    return [this, number, path, children = std::move(children)]() mutable {
      guarded([&] { takeSearchRead(number, path, std::move(children)); });
    };
  });
}

void SelectedFolderController::takeSearchRead(LatestRequest::Number search, const std::string& path,
                                              FolderChildren children) {
  if (!searches_.awaits(search)) return;
  // The node read, unless it went meanwhile: then the search ends where it cannot go on.
  if (ShellNode* node = nodeAt(path)) tree_.setChildren(*node, std::move(children));
  continueSearch();
}

}  // namespace tallyrix::platform
