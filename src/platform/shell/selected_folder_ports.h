// SPDX-License-Identifier: MIT
// What the selected folder's controller works through: the time, the workers that do
// its waiting, and the tree it commands. The window's tree gives it the real ones; a test
// gives it a clock it sets and workers it steps by hand.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell_node.h"

namespace tallyrix::platform {

class TimeSource {
 public:
  using Clock = std::chrono::steady_clock;
  virtual Clock::time_point now() const = 0;

 protected:
  ~TimeSource() = default;
};

// Runs work that may wait on a file system off the owner's thread, and brings its answer
// back: the function the work returns runs on the owner's thread, in the order the
// answers came, and never once the owner is gone.
class JobRunner {
 public:
  using Answer = std::function<void()>;
  virtual void post(std::function<Answer()> work) = 0;

 protected:
  ~JobRunner() = default;
};

// What the controller has the folder tree do. Each runs on the owner's thread and makes no
// call that waits on a file system.
class SelectedFolderCommands {
 public:
  // The computer node at the root of the nodes, null before there is one.
  virtual ShellNode* computer() = 0;
  // Makes `node` the selected one, as a click would: the tree then tells the controller
  // (nodeSelected), maybe before this returns.
  virtual void selectNode(ShellNode& node) = 0;
  // Opens the nodes above `node`, so that it can be seen.
  virtual void expandDownTo(ShellNode& node) = 0;
  virtual void setChildren(ShellNode& node, FolderChildren children) = 0;
  virtual void renameNode(ShellNode& node, std::string newName) = 0;
  // The selected folder is ready in the file list: `change` is raised.
  virtual void raiseChange() = 0;
  virtual void showBusy(bool busy) = 0;
  virtual void showError(std::exception_ptr error) = 0;
  // The controller wants timeReached at `when`, or no more for now.
  virtual void wakeAt(std::optional<TimeSource::Clock::time_point> when) = 0;

 protected:
  ~SelectedFolderCommands() = default;
};

}  // namespace tallyrix::platform
