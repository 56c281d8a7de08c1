// SPDX-License-Identifier: MIT
#include "platform/shell/refresh_pacer.h"

#include <gtest/gtest.h>

namespace tallyrix::platform {
namespace {

using namespace std::chrono_literals;
using Clock = RefreshPacer::Clock;

// Plays changes at the given times through the pacer as a timer would, and returns
// the times of the refreshes.
std::vector<Clock::duration> refreshTimes(const std::vector<Clock::duration>& changes) {
  RefreshPacer pacer;
  const Clock::time_point start{};
  std::vector<Clock::duration> refreshes;
  // Stands for no refresh pending; no real time in these tests comes near it.
  constexpr Clock::duration none = Clock::duration::max();
  Clock::duration due = none;
  const auto runDueUntil = [&](Clock::duration until) {
    // A refresh due at the very moment of a change runs before that change is told to the pacer.
    while (due != none && due <= until) {
      refreshes.push_back(due);
      pacer.refreshed(start + due);
      due = none;
    }
  };
  for (const Clock::duration change : changes) {
    runDueUntil(change);
    // Without a value due stays as it is, so a refresh already pending keeps its time.
    if (const auto delay = pacer.changeSeen(start + change)) due = change + *delay;
  }
  // Runs whatever is still pending once the changes have ended.
  runDueUntil(none - Clock::duration(1));
  return refreshes;
}

TEST(RefreshPacer, AFirstChangeIsShownQuickly) {
  EXPECT_EQ(refreshTimes({5s}), (std::vector<Clock::duration>{5s + RefreshPacer::firstDelay}));
}

TEST(RefreshPacer, AStreamOfChangesRefreshesAtAGrowingIntervalAndEndsWithTheLast) {
  std::vector<Clock::duration> changes;
  for (int i = 0; i < 10000; ++i) changes.push_back(i * 500us);  // five seconds of changes
  const auto refreshes = refreshTimes(changes);
  ASSERT_GE(refreshes.size(), 2u);
  EXPECT_LE(refreshes.size(), 10u);
  EXPECT_EQ(refreshes.front(), RefreshPacer::firstDelay);
  // Starts at 2 because comparing two neighbouring intervals takes three refreshes.
  for (std::size_t i = 2; i < refreshes.size(); ++i) {
    EXPECT_GE(refreshes[i] - refreshes[i - 1], refreshes[i - 1] - refreshes[i - 2]);
    EXPECT_LE(refreshes[i] - refreshes[i - 1], RefreshPacer::longestInterval);
  }
  EXPECT_GE(refreshes.back(), changes.back());  // the last state is shown
}

TEST(RefreshPacer, AfterAQuietSpellTheNextChangeIsFastAgain) {
  std::vector<Clock::duration> changes;
  for (int i = 0; i < 100; ++i) changes.push_back(i * 10ms);
  // The burst ends at 990 ms, so this change comes more than the longest interval plus two seconds
  // after it, and an interval grown during the burst must no longer hold it back.
  const Clock::duration later = 1s + RefreshPacer::longestInterval + 2s;
  changes.push_back(later);
  const auto refreshes = refreshTimes(changes);
  EXPECT_EQ(refreshes.back(), later + RefreshPacer::firstDelay);
}

}  // namespace
}  // namespace tallyrix::platform
