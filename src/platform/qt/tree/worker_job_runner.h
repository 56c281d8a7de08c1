// SPDX-License-Identifier: MIT
// The selected folder's jobs on the platform's workers, their answers taken on the
// window's thread in its event loop, or at once while the tree waits for one.
#pragma once

#include <chrono>
#include <functional>

#include "platform/qt/results/worker_results.h"
#include "platform/shell/selected_folder_ports.h"
#include "platform/threads/workers.h"

namespace tallyrix::platform {

class WorkerJobRunner final : public JobRunner {
 public:
  explicit WorkerJobRunner(QObject* receiver)
      : answers_(receiver, [](const Answer& answer) { answer(); }) {}

  void post(std::function<Answer()> work) override {
    workers::post([send = answers_.sender(), work = std::move(work)] { send(work()); });
  }

  // Takes the answers that come until `done()` holds or `deadline` has passed, doing
  // nothing else meanwhile. Whether `done()` held.
  bool takeUntil(std::chrono::steady_clock::time_point deadline,
                 const std::function<bool()>& done) {
    return answers_.takeUntil(deadline, done);
  }

 private:
  WorkerResults<Answer> answers_;
};

// The time as the window's thread has it.
class SteadyTime final : public TimeSource {
 public:
  Clock::time_point now() const override { return Clock::now(); }
};

}  // namespace tallyrix::platform
