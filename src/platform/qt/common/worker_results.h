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

namespace tallyrix::platform {

template <typename Result>
class WorkerResults {
 public:
  // `take` runs on the receiver's thread for each result, in the order they were sent.
  WorkerResults(QObject* receiver, std::function<void(Result)> take)
      : shared_(std::make_shared<Shared>()), take_(std::move(take)) {
    shared_->receiver = receiver;
    shared_->owner = this;
  }
  ~WorkerResults() {
    const std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->owner = nullptr;
  }
  WorkerResults(const WorkerResults&) = delete;
  WorkerResults& operator=(const WorkerResults&) = delete;

  // What a job calls, on any thread, to hand its result over.
  std::function<void(Result)> sender() const {
    return [shared = shared_](Result result) {
      const std::lock_guard lock(shared->mutex);
      if (shared->receiver == nullptr) return;
      shared->results.push_back(std::move(result));
      shared->arrived.notify_all();
      WorkerResults* owner = shared->owner;
      QMetaObject::invokeMethod(
          shared->receiver, [owner] { owner->takeArrived(); }, Qt::QueuedConnection);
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
      if (!shared_->arrived.wait_until(lock, deadline, [&] { return !shared_->results.empty(); }))
        return false;
    }
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Result> results;
    QObject* receiver = nullptr;
    WorkerResults* owner = nullptr;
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
};

}  // namespace tallyrix::platform
