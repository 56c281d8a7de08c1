// SPDX-License-Identifier: MIT
// FOLDER from the command line, entered on a worker: a drive that never answers keeps the
// window from opening no longer than the first folder may (about a second). What answers
// in time becomes the current directory before the window opens; what answers later is
// selected in the tree once it does.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tallyrix::ui {

class StartFolder {
 public:
  // Starts entering `folder`, relative to the current directory.
  explicit StartFolder(std::string folder);

  enum class Outcome { Entered, Failed, Late };
  // Waits up to `limit`. Entered: the process's current directory is FOLDER now. Failed:
  // "tallyrix: cannot enter FOLDER: REASON" has been said on standard error.
  Outcome enterWithin(std::chrono::milliseconds limit);

  // After a late outcome, on the window's thread: nothing while the folder has not
  // answered; then its physical path, once, or nothing and the failure said.
  struct Answer {
    bool arrived = false;
    std::optional<std::string> path;
  };
  Answer takeLateAnswer();

 private:
  struct Shared;
  bool say(const Shared& answer) const;

  std::string folder_;
  std::shared_ptr<Shared> shared_;
  bool taken_ = false;
};

}  // namespace tallyrix::ui
