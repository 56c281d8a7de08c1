// SPDX-License-Identifier: MIT
// Results of the platform's workers handed to a control on the window's thread: a worker
// sends, and the control takes each result in its event loop, or at once where it waits
// for one. Results sent once the control is gone are dropped (a hung worker may answer
// long after the window has closed).
#pragma once

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/qt/results/results_arrived.h"

namespace tallyrix::platform {

template <typename Result>
class WorkerResults {
 public:
  // `take` runs on the receiver's thread for each result, in the order they were sent.
  WorkerResults(QObject* receiver, std::function<void(Result)> take)
      : shared_(std::make_shared<Shared>()), take_(std::move(take)) {
    arrived_.moveToThread(receiver->thread());
    QObject::connect(
        &arrived_, &ResultsArrived::arrived, &arrived_, [this] { takeArrived(); },
        Qt::QueuedConnection);
    shared_->arrived = &arrived_;
  }
  ~WorkerResults() {
    const std::lock_guard lock(shared_->mutex);
    shared_->arrived = nullptr;
  }
  WorkerResults(const WorkerResults&) = delete;
  WorkerResults& operator=(const WorkerResults&) = delete;

  // What a job calls, on any thread, to hand its result over.
  std::function<void(Result)> sender() const {
    return [shared = shared_](Result result) {
      const std::lock_guard lock(shared->mutex);
      if (shared->arrived == nullptr) return;
      shared->results.push_back(std::move(result));
      shared->resultWaiting.notify_all();
      // A signal, not a function posted from here: what the receiver's thread runs is
      // then made on that thread, and nothing made on this one travels but the result,
      // under the mutex. (Qt's queue is locked in ways ThreadSanitizer cannot see.)
      emit shared->arrived->arrived();
    };
  }

  // Waits until `done()` holds after taking what arrived, or until `deadline`; on the
  // receiver's thread, which does nothing else meanwhile. Whether `done()` held.
  bool takeUntil(std::chrono::steady_clock::time_point deadline,
                 const std::function<bool()>& done) {
    for (;;) {
      takeArrived();
      if (done()) return true;
      std::unique_lock lock(shared_->mutex);
      if (!shared_->resultWaiting.wait_until(lock, deadline,
                                             [&] { return !shared_->results.empty(); }))
        return false;
    }
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable resultWaiting;
    std::deque<Result> results;
    ResultsArrived* arrived = nullptr;  // null once the control is gone
  };

  void takeArrived() {
    for (;;) {
      std::unique_lock lock(shared_->mutex);
      if (shared_->results.empty()) return;
      Result result = std::move(shared_->results.front());
      shared_->results.pop_front();
      lock.unlock();
      take_(std::move(result));
    }
  }

  std::shared_ptr<Shared> shared_;
  std::function<void(Result)> take_;
  ResultsArrived arrived_;
};

}  // namespace tallyrix::platform
