// SPDX-License-Identifier: MIT
// Work shared by a fixed set of threads that make more of it as they go, as a walk of a
// folder tree does: each thread takes its newest task first (depth first, so few tasks
// wait at once), and a thread with none takes the oldest task of another (the one
// nearest the root, which holds the most work). The work is done when no task waits and
// none is being done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace tallyrix::platform {

template <typename Task>
class WorkStealingQueues {
 public:
  explicit WorkStealingQueues(unsigned threads) : queues_(threads) {}

  unsigned threads() const { return static_cast<unsigned>(queues_.size()); }

  // Adds a task to the queue of `thread`.
  void push(unsigned thread, Task task) {
    outstanding_.fetch_add(1);
    {
      const std::lock_guard lock(queues_[thread].mutex);
      queues_[thread].tasks.push_back(std::move(task));
    }
    waiting_.fetch_add(1);
    if (sleepers_.load() > 0) {
      const std::lock_guard lock(idleMutex_);
      idle_.notify_one();
    }
  }

  // Takes a task for `thread`: its own newest, else another's oldest, else waits for one.
  // False once all the work is done.
  bool take(unsigned thread, Task& task) {
    for (;;) {
      if (aborted_.load()) return false;
      if (takeOwn(thread, task) || steal(thread, task)) return true;
      std::unique_lock lock(idleMutex_);
      sleepers_.fetch_add(1);
      idle_.wait(
          lock, [&] { return waiting_.load() > 0 || outstanding_.load() == 0 || aborted_.load(); });
      sleepers_.fetch_sub(1);
      if (outstanding_.load() == 0 || aborted_.load()) return false;
    }
  }

  // Stops the work: every `take`, waiting or to come, returns false.
  void abort() {
    aborted_.store(true);
    const std::lock_guard lock(idleMutex_);
    idle_.notify_all();
  }

  // Once every thread has stopped after an abort: the tasks left, one by one, for the
  // caller to dispose of.
  bool takeAfterAbort(Task& task) {
    for (Queue& queue : queues_) {
      const std::lock_guard lock(queue.mutex);
      if (queue.tasks.empty()) continue;
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
      return true;
    }
    return false;
  }

  // Ends a task that `take` gave, after the tasks it made were pushed.
  void finished() {
    if (outstanding_.fetch_sub(1) == 1) {
      const std::lock_guard lock(idleMutex_);
      idle_.notify_all();
    }
  }

  // Tasks waiting or being done.
  std::int64_t outstanding() const { return outstanding_.load(std::memory_order_relaxed); }

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<Task> tasks;
  };

  bool takeOwn(unsigned thread, Task& task) {
    Queue& queue = queues_[thread];
    const std::lock_guard lock(queue.mutex);
    if (queue.tasks.empty()) return false;
    task = std::move(queue.tasks.back());
    queue.tasks.pop_back();
    waiting_.fetch_sub(1);
    return true;
  }

  bool steal(unsigned thread, Task& task) {
    const auto count = static_cast<unsigned>(queues_.size());
    for (unsigned step = 1; step < count && waiting_.load() > 0; ++step) {
      Queue& queue = queues_[(thread + step) % count];
      const std::lock_guard lock(queue.mutex);
      if (queue.tasks.empty()) continue;
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
      waiting_.fetch_sub(1);
      return true;
    }
    return false;
  }

  std::deque<Queue> queues_;
  std::atomic<std::int64_t> outstanding_{0};  // pushed and not yet finished
  std::atomic<std::int64_t> waiting_{0};      // pushed and not yet taken
  std::atomic<int> sleepers_{0};
  std::atomic<bool> aborted_{false};
  std::mutex idleMutex_;
  std::condition_variable idle_;
};

}  // namespace tallyrix::platform
