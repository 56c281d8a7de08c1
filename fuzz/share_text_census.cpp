// SPDX-License-Identifier: MIT
// Every count and total from 1 to the limit (20,000 unless given) through the program's
// share text, against the exact figure: prints how many pairs differ from it and why, and
// the first of them; with a file name, writes every differing pair there as
// "count total program exact". Exits non-zero if any difference is unexplained.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stats/share_text.h"
#include "tests/support/exact_share.h"

namespace {

using tallyrix::testing::ShareVerdict;

// One pair whose text was not judged Exact. The exact figure is not kept here: it is worked out
// again from count and total when the pair is printed.
struct Difference {
  std::int32_t count;
  std::int32_t total;
  std::string text;
  ShareVerdict verdict;
};

}  // namespace

int main(int argc, char** argv) {
  const std::int32_t limit = argc > 1 ? std::atoi(argv[1]) : 20000;
  const char* listFile = argc > 2 ? argv[2] : nullptr;
  // Hands out totals one at a time, so each is checked by one thread only. A total costs as many
  // checks as its value, so fixed equal ranges would leave the threads unevenly loaded.
  std::atomic<std::int32_t> nextTotal{1};
  std::atomic<std::int64_t> pairs{0};
  std::mutex lock;
  std::vector<Difference> differences;

  // Each thread gathers its findings in its own vector and takes the lock once, at its end, so the
  // checking loop never waits for it.
  auto work = [&] {
    std::vector<Difference> found;
    std::int64_t checked = 0;
    for (std::int32_t total = nextTotal++; total <= limit; total = nextTotal++) {
      for (std::int32_t count = 1; count <= total; ++count) {
        const double percent = tallyrix::stats::sharePercent(count, total);
        std::string text = tallyrix::stats::shareText(percent);
        const ShareVerdict verdict = tallyrix::testing::judgeShareText(count, total, percent, text);
        if (verdict != ShareVerdict::Exact)
          found.push_back({count, total, std::move(text), verdict});
      }
      // A total of t has t pairs. A limit of 20000 gives 200,010,000 in all; from a limit of
      // 65,536 on, the sum would overflow 32 bits.
      checked += total;
    }
    pairs += checked;
    const std::lock_guard guard(lock);
    differences.insert(differences.end(), found.begin(), found.end());
  };
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0, and fewer than four divide down to 0; one thread still runs
  // then.
  const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency() / 4);
  for (unsigned i = 0; i < threadCount; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();

  // Threads append in whatever order they finish. Sorting by total, then count, makes the output
  // the same on every run; no pair occurs twice, so there are no ties.
  std::sort(differences.begin(), differences.end(), [](const Difference& a, const Difference& b) {
    return a.total != b.total ? a.total < b.total : a.count < b.count;
  });
  const auto wrong = std::count_if(differences.begin(), differences.end(), [](const Difference& d) {
    return d.verdict == ShareVerdict::Wrong;
  });
  std::printf("pairs checked: %lld (every 1 <= count <= total <= %d)\n",
              static_cast<long long>(pairs.load()), limit);
  std::printf("texts that differ from the exact figure: %zu\n", differences.size());
  std::printf("  exact ties whose double lies below the tie, rounded down: %zu\n",
              differences.size() - static_cast<std::size_t>(wrong));
  std::printf("  unexplained: %zu\n", static_cast<std::size_t>(wrong));
  std::FILE* list = listFile != nullptr ? std::fopen(listFile, "w") : nullptr;
  std::size_t shown = 0;
  for (const Difference& d : differences) {
    const std::string exact = tallyrix::testing::hundredthsText(
        tallyrix::testing::exactShareHundredths(d.count, d.total));
    // The first 20 in sorted order are printed whatever their verdict; from the 21st on, only
    // Wrong ones are.
    if (shown++ < 20 || d.verdict == ShareVerdict::Wrong) {
      std::printf("  %d of %d: \"%s\", exactly %s%s\n", d.count, d.total, d.text.c_str(),
                  exact.c_str(), d.verdict == ShareVerdict::Wrong ? "  UNEXPLAINED" : "");
    }
    if (list != nullptr)
      std::fprintf(list, "%d %d %s %s\n", d.count, d.total, d.text.c_str(), exact.c_str());
  }
  if (list != nullptr) std::fclose(list);
  return wrong == 0 ? 0 : 1;
}
