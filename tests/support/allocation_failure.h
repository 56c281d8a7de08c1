// SPDX-License-Identifier: MIT
// Allocations that fail where a test asks them to: the program's global operator new and
// ICU's heap are replaced, in a test program that links this, by ones that can be told to
// fail the Nth allocation from now, and behave as the usual ones otherwise.
#pragma once

#include <pthread.h>

#include <atomic>

namespace tallyrix::testing {

// Counts allocations down to one that fails, on the thread that armed it only: other
// threads of the libraries keep their memory. With a `run` of more than one, that many
// fail in a row from there, as when memory has run out for good.
class AllocationCountdown {
 public:
  void arm(long nth, long run = 1) {
    thread_.store(pthread_self());
    reached_ = false;
    run_ = run;
    failing_.store(0);
    remaining_.store(nth);
  }
  // Disarms; true where the failing allocation was reached.
  bool disarm() {
    remaining_.store(0);
    failing_.store(0);
    return reached_;
  }
  bool failsNow() {
    // Any thread may look while the arming thread arms and disarms.
    if ((remaining_.load(std::memory_order_relaxed) <= 0 &&
         failing_.load(std::memory_order_relaxed) <= 0) ||
        !pthread_equal(thread_.load(std::memory_order_relaxed), pthread_self())) {
      return false;
    }
    if (failing_.load() > 0) {
      failing_.fetch_sub(1);
      return true;
    }
    if (remaining_.fetch_sub(1) != 1) return false;
    reached_ = true;
    failing_.store(run_ - 1);
    return true;
  }

 private:
  std::atomic<long> remaining_{0};
  std::atomic<long> failing_{0};  // of the run, still to fail
  long run_ = 1;
  std::atomic<pthread_t> thread_{};
  bool reached_ = false;
};

// Fails an allocation of the global operator new (it throws std::bad_alloc).
extern AllocationCountdown operatorNewFailure;
// Fails an allocation of ICU's heap (ICU sees a null pointer).
extern AllocationCountdown icuHeapFailure;

// Hands ICU the heap that icuHeapFailure can fail; call it in main, before anything has
// used ICU. False, with the reason on standard error, where ICU did not take it.
bool giveIcuTheFailingHeap();

}  // namespace tallyrix::testing
