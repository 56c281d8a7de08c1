// SPDX-License-Identifier: MIT
// The life of the folder selected in the tree: each newly selected folder is watched and
// prepared for the file list on a worker, and shown (`change`) for the latest selection
// only; a change on disk inside it has it read again, paced; a folder that goes gives way
// to its nearest ancestor; looks, renames and the search for a path run on workers, one
// look at a time. Events come in (a node selected, a notice, the mount table, the time);
// commands go out to the tree. Plain C++: a test drives it step by step.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filelist/file_list.h"
#include "platform/shell/drive_jobs.h"
#include "platform/shell/folder_watch.h"
#include "platform/shell/latest_request.h"
#include "platform/shell/mount_table_file.h"
#include "platform/shell/refresh_pacer.h"
#include "platform/shell/selected_folder_ports.h"
#include "platform/text/collation.h"

namespace tallyrix::platform {

class SelectedFolderController {
 public:
  using Clock = TimeSource::Clock;

  // A folder ready within this time is shown as if at once; past it, the tree shows that
  // something is under way (the user can still act).
  static constexpr Clock::duration busyAfter = std::chrono::milliseconds(200);
  // Between looks at the folder, where inotify cannot tell all.
  static constexpr Clock::duration periodicCheck = std::chrono::seconds(2);
  // The workers one drive may hold with calls that have not returned: enough for a
  // preparation, a look, a rename and a read of the way to a folder side by side.
  static constexpr unsigned workersPerDrive = 4;

  SelectedFolderController(SelectedFolderCommands& tree, JobRunner& jobs, const TimeSource& time,
                           const Collation& collation);
  SelectedFolderController(const SelectedFolderController&) = delete;
  SelectedFolderController& operator=(const SelectedFolderController&) = delete;

  // The file list each folder is prepared for; null for none.
  void setFileList(FileList* list) { fileList_ = list; }

  // The events. None throws: an error goes to the tree's showError.
  void nodeSelected(ShellNode* node);
  void noticesArrived();  // the watch's descriptor is readable
  void mountTableChanged();
  void timeReached();
  // The user renamed the folder of `node` to `newName` (not its name now).
  void renameAsked(ShellNode& node, std::string newName);
  // Finds the node of `path`, reading the nodes on the way, and selects it. Returns the
  // search's number, for searchEnded and found.
  LatestRequest::Number findFolder(std::string path);

  bool searchEnded(LatestRequest::Number search) const { return !searches_.awaits(search); }
  bool found(LatestRequest::Number search) const { return lastFound_ == search; }
  // Whether a `change` is on its way: the selected folder is still being prepared.
  bool preparing() const { return preparation_.awaited(); }
  const ShellNode* selectedNode() const { return selected_; }
  std::string selectedFolderPath() const { return selectedFolderPathOf(selected_); }
  WatchMode watchMode() const { return watch_.mode(); }
  // For the owner to wait on: readable for notices, and POLLPRI for the mount table.
  int watchDescriptor() const { return watch_.descriptor(); }
  int mountTableDescriptor() const { return mountTable_.descriptor(); }

 private:
  enum class Preparation { NewSelection, Refresh };
  struct Prepared;

  template <typename Event>
  void guarded(Event&& event);
  void prepareSelectedFolder(Preparation kind);
  DriveJobs::Work makePreparation(LatestRequest::Number number, const std::string& path,
                                  std::optional<FolderWatch::Identity> identity, bool watchIt,
                                  bool rereadChildren, std::function<PreparedFolder()> listing,
                                  std::function<void()> forget);
  void takePrepared(LatestRequest::Number number, Prepared prepared);
  void showPrepared(Prepared& prepared);
  void discardWatch(const FolderWatch::Setup& setup);
  void showBusy(bool busy);
  void handleNotice(const WatchNotice& notice);
  void refreshSelectedFolder();
  void reopenSelectedFolder();
  void giveWayToNearestExistingAncestor();
  void selectAncestor(const std::vector<std::string>& paths, std::size_t existing);
  void followMountTable();
  void lookAtFolder(const FolderWatch::LookRequest& request);
  void takeLook(const FolderWatch::Look& look);
  void takeRenamed(const std::string& oldPath, const std::string& newName,
                   std::exception_ptr error);
  void continueSearch();
  void takeSearchRead(LatestRequest::Number search, const std::string& path,
                      FolderChildren children);
  ShellNode* nodeAt(const std::string& path);
  void markContentsStale();
  void wakeWhenDue();
  void postFor(const ShellNode* node, DriveJobs::Work work, std::function<bool()> wanted = {});
  std::string mountOf(const ShellNode* node) const;
  void readMountPoints(std::string_view mountTable);

  SelectedFolderCommands& tree_;
  const TimeSource& time_;
  const Collation& collation_;
  FolderWatch watch_;
  RefreshPacer pacer_;
  MountTableFile mountTable_;
  std::vector<std::string> mountPoints_;  // of every mount, as the table last stood
  FileList* fileList_ = nullptr;
  ShellNode* selected_ = nullptr;

  DriveJobs driveJobs_;
  LatestRequest preparation_;
  // The preparations of newly selected folders on their way, overtaken or not: one
  // selected again while its own is on its way waits for that one.
  struct OnItsWay {
    LatestRequest::Number number;
    std::string path;
  };
  std::vector<OnItsWay> selectionsOnTheirWay_;
  // A refresh asked for while one is being prepared follows it, rather than overtaking
  // it: changes that keep coming would otherwise never let one be shown.
  bool refreshAgain_ = false;
  // The children of the newly selected node are read again with its preparation.
  bool rereadChildrenOfSelected_ = false;
  // Watches set up by preparations overtaken while a later one was on its way: removed
  // once that one is installed, since it may have been given the same watch.
  std::vector<FolderWatch::Setup> overtakenWatches_;
  LatestRequest ancestors_;

  // The look on its way, by the watch it is for, and the one that follows it: one at a
  // time, so that a folder whose look hangs costs one worker.
  std::optional<std::uint64_t> lookOnItsWay_;
  std::optional<FolderWatch::LookRequest> nextLook_;

  // The path findFolder is finding, with the folders read for it on the way.
  LatestRequest searches_;
  std::string searchPath_;
  std::vector<std::string> searchRead_;
  LatestRequest::Number lastFound_ = 0;

  bool showingBusy_ = false;
  std::optional<Clock::time_point> refreshAt_;
  std::optional<Clock::time_point> busyAt_;
  std::optional<Clock::time_point> periodicAt_;
  // The wake-up last asked of the tree, while it still stands.
  std::optional<Clock::time_point> wakingAt_;
  bool wakeAsked_ = false;
};

}  // namespace tallyrix::platform
