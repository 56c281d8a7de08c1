// SPDX-License-Identifier: MIT
// The worker threads: a hung job holds up no other, a worker's current directory is its
// own, and a parallel loop calls each index once and hands back the first failure.
#include "platform/threads/workers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/current_directory.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using namespace std::chrono_literals;

TEST(Workers, AJobThatNeverReturnsHoldsUpNoOther) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::promise<void>> ran(3);
  // Every job hangs until the end, as on a dead mount: each later one still runs.
  for (auto& done : ran) {
    workers::post([&done, released] {
      done.set_value();
      released.wait();
    });
  }
  for (auto& done : ran) {
    EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  }
  release.set_value();
}

TEST(Workers, AWorkersCurrentDirectoryIsItsOwn) {
  testing::TempFolder folder;
  testing::CurrentDirectoryGuard guard;
  testing::enterFolder(folder.path());
  folder.makeFolder("elsewhere");
  std::promise<std::string> seen;
  workers::post([&] {
    const bool entered = chdir((folder / "elsewhere").c_str()) == 0;
    seen.set_value(entered && workers::onWorker() ? currentDirectory() : "");
  });
  EXPECT_EQ(seen.get_future().get(), folder / "elsewhere");
  EXPECT_EQ(currentDirectory(), folder.path());
  EXPECT_FALSE(workers::onWorker());
}

TEST(Workers, AParallelLoopCallsEachIndexOnceOnSeveralThreads) {
  constexpr std::size_t count = 10000;
  std::vector<std::atomic<int>> calls(count);
  std::mutex mutex;
  std::condition_variable joined;
  std::set<std::thread::id> threads;
  workers::parallelFor(count, 4, [&](std::size_t i) {
    ++calls[i];
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    // The first call waits, seconds at most, for another thread to take an index: the
    // loop may not leave the rest to the thread that happens to be busy.
    if (i == 0) joined.wait_for(lock, 30s, [&] { return threads.size() > 1; });
    joined.notify_all();
  });
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i], 1) << i;
  EXPECT_GT(threads.size(), 1u);
  EXPECT_LE(threads.size(), 4u);
}

TEST(Workers, AParallelLoopThrowsTheFailureOnceEveryCallHasReturned) {
  std::atomic<int> running = 0;
  EXPECT_THROW(workers::parallelFor(1000, 4,
                                    [&](std::size_t i) {
                                      ++running;
                                      std::this_thread::sleep_for(1ms);
                                      --running;
                                      if (i == 3) throw std::runtime_error("no");
                                    }),
               std::runtime_error);
  EXPECT_EQ(running, 0);
}

TEST(Workers, CoresFollowTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(workers::cores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(workers::cores(), static_cast<unsigned>(CPU_COUNT(&saved)));
}

}  // namespace
}  // namespace tallyrix::platform
