// SPDX-License-Identifier: MIT
#include "platform/threads/workers.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sys/system_calls.h"

namespace tallyrix::platform::workers {

namespace {

thread_local bool isWorker = false;

// How long a worker with nothing to do waits for a job before it ends.
constexpr auto idleLifetime = std::chrono::seconds(30);

// Past this many threads, jobs wait for one to come free: a machine has limits, and so
// many hung calls mean a file system that will not answer anyone.
constexpr unsigned mostThreads = 512;

class Pool {
 public:
  void post(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ >= jobs_.size()) {
      wake_.notify_one();
      return;
    }
    if (threads_ >= mostThreads) return;
    ++threads_;
    lock.unlock();
    try {
      std::thread([this] { run(); }).detach();
    } catch (...) {
      lock.lock();
      --threads_;
      // With no thread to run it, the job would wait for one that may never come free.
      if (threads_ == 0) {
        jobs_.pop_back();
        throw;
      }
    }
  }

 private:
  void run() {
    isWorker = true;
    // The job may change its current directory; the process's stays where it is.
    if (unshare(CLONE_FS) != 0) {
      std::fprintf(stderr, "tallyrix: a worker cannot have a current directory of its own: %s\n",
                   std::strerror(errno));
      std::abort();
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      if (jobs_.empty()) {
        ++idle_;
        const bool woken = wake_.wait_for(lock, idleLifetime, [this] { return !jobs_.empty(); });
        --idle_;
        if (!woken) break;
      }
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before the worker waits again
      lock.lock();
    }
    --threads_;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  unsigned threads_ = 0;
};

// Never destroyed: workers may still run, or hang, while the process ends.
Pool* shared = nullptr;

// A child of fork has none of its parent's threads, and the pool may have been locked by
// one of them: the child starts a pool of its own.
void startPoolInChild() { shared = new Pool; }

Pool& pool() {
  static const bool registered = [] {
    shared = new Pool;
    return pthread_atfork(nullptr, nullptr, startPoolInChild) == 0;
  }();
  (void)registered;
  return *shared;
}

// What the threads of one parallelFor share. Helpers that start only after the caller has
// finished find it closed and touch nothing else, so the caller waits only for helpers
// that are running.
struct SharedLoop {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* body = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable helpersDone;
  unsigned running = 0;
  bool closed = false;
  std::exception_ptr firstError;

  void work() {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= count) return;
      try {
        (*body)(index);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!firstError) firstError = std::current_exception();
        failed = true;
      }
    }
  }
};

}  // namespace

void post(std::function<void()> job) { pool().post(std::move(job)); }

void parallelFor(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  const auto helpers =
      static_cast<unsigned>(std::min<std::size_t>(count, threads > 0 ? threads : 1)) - 1;
  if (helpers == 0) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  const auto loop = std::make_shared<SharedLoop>();
  loop->count = count;
  loop->body = &body;
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      post([loop] {
        {
          const std::lock_guard lock(loop->mutex);
          if (loop->closed) return;
          ++loop->running;
        }
        loop->work();
        const std::lock_guard lock(loop->mutex);
        if (--loop->running == 0) loop->helpersDone.notify_all();
      });
    } catch (...) {
      break;  // fewer helpers: the caller does the rest
    }
  }
  loop->work();
  std::unique_lock lock(loop->mutex);
  loop->closed = true;
  loop->helpersDone.wait(lock, [&] { return loop->running == 0; });
  if (loop->firstError) std::rethrow_exception(loop->firstError);
}

unsigned cores() {
  cpu_set_t set;
  if (systemCalls().cpuAffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool onWorker() { return isWorker; }

}  // namespace tallyrix::platform::workers
