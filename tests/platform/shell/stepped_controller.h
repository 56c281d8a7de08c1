// SPDX-License-Identifier: MIT
// The selected folder's controller driven step by step: a clock the test sets, jobs that
// wait until the test runs them (each on a real worker, as the window's are), a tree of
// real nodes that records what it is told, and a real file list it is prepared for.
#pragma once

#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/filelist/file_list.h"
#include "platform/shell/selected_folder_controller.h"
#include "platform/sys/error_message.h"
#include "platform/threads/workers.h"

namespace tallyrix::testing {

class SetTime final : public platform::TimeSource {
 public:
  Clock::time_point now() const override { return now_; }
  void set(Clock::time_point now) { now_ = now; }

 private:
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
};

// Jobs posted and not yet run stay here: a job the test never runs is one that hangs.
class SteppedJobs final : public platform::JobRunner {
 public:
  void post(std::function<Answer()> work) override {
    if (refuse) throw std::system_error(EAGAIN, std::generic_category(), "thread");
    waiting_.push_back(std::move(work));
  }
  // As a process that cannot start another thread.
  bool refuse = false;

  std::size_t waiting() const { return waiting_.size(); }

  // Runs the job `index` (in the order posted) on a worker and keeps its answer for
  // deliver: what it read is then what the folder held at this point.
  void runWork(std::size_t index = 0) {
    std::function<Answer()> work = std::move(waiting_.at(index));
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
    std::promise<Answer> answer;
    platform::workers::post([&] { answer.set_value(work()); });
    answers_.push_back(answer.get_future().get());
  }
  // Hands the answers kept to the controller, oldest first.
  void deliver() {
    while (!answers_.empty()) {
      const Answer answer = std::move(answers_.front());
      answers_.pop_front();
      answer();
    }
  }
  void runNext() {
    runWork(0);
    deliver();
  }
  // Runs every job, those that the answers post included.
  void runAll() {
    while (!waiting_.empty()) runNext();
  }

 private:
  std::deque<std::function<Answer()>> waiting_;
  std::deque<Answer> answers_;
};

// The tree the controller commands: the real nodes, the selection moved as the view moves
// it, and a record of what was shown.
class RecordingTree final : public platform::SelectedFolderCommands,
                            private platform::ChildrenChangeListener {
 public:
  struct Shown {
    std::string folder;
    int files;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& shown) {
      return out << shown.folder << ": " << shown.files << " files";
    }
  };

  explicit RecordingTree(const platform::Collation& collation) : collation_(collation) {}
  void attach(platform::SelectedFolderController& controller) { controller_ = &controller; }

  platform::ShellNode* computer() override { return computer_.get(); }
  void selectNode(platform::ShellNode& node) override { controller_->nodeSelected(&node); }
  void expandDownTo(platform::ShellNode&) override {}
  void setChildren(platform::ShellNode& node, platform::FolderChildren children) override {
    node.replaceChildren(std::move(children), *this);
  }
  void renameNode(platform::ShellNode& node, std::string newName) override {
    node.rename(std::move(newName), collation_, *this);
  }
  // As the window's change handler does: the list takes the selected folder's path.
  void raiseChange() override {
    list.applyPath(controller_->selectedFolderPath());
    shown.push_back({list.currentFolder(), list.itemCount()});
  }
  void showBusy(bool busy) override { busyShown = busy; }
  void showError(std::exception_ptr error) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      errors.emplace_back(platform::errorMessageOf(e));
    }
  }
  void wakeAt(std::optional<platform::TimeSource::Clock::time_point> when) override { wake = when; }

  platform::FileList list{platform::Collation::forLocale("root")};
  std::vector<Shown> shown;
  std::vector<std::string> errors;
  bool busyShown = false;
  std::optional<platform::TimeSource::Clock::time_point> wake;

 private:
  // As Qt's selection does, the selection empties when its node goes.
  void aboutToRemoveChildren(const platform::ShellNode& parent, int first, int last) override {
    const platform::ShellNode* selected = controller_->selectedNode();
    for (int row = first; row <= last && selected != nullptr; ++row) {
      if (selected->isAtOrUnder(parent.child(row))) return controller_->nodeSelected(nullptr);
    }
  }
  void childrenRemoved() override {}
  void aboutToInsertChildren(const platform::ShellNode&, int, int) override {}
  void childrenInserted() override {}
  void aboutToMoveChild(const platform::ShellNode&, int, int) override {}
  void childMoved() override {}

  const platform::Collation& collation_;
  std::unique_ptr<platform::ShellNode> computer_ = platform::ShellNode::makeComputer();
  platform::SelectedFolderController* controller_ = nullptr;
};

}  // namespace tallyrix::testing
