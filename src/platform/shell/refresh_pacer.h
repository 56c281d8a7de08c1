// SPDX-License-Identifier: MIT
// Paces the refreshes that changes on disk ask for: the first change after a quiet
// spell is shown quickly, a stream of changes at a growing interval, and the last
// change is always followed by a refresh.
#pragma once

#include <chrono>
#include <optional>

namespace tallyrix::platform {

class RefreshPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Short enough to feel at once, long enough to take in the rest of a single command's
  // changes (a "mv" gives two events, an unpacked archive many).
  static constexpr Clock::duration firstDelay = std::chrono::milliseconds(40);
  static constexpr Clock::duration shortestInterval = std::chrono::milliseconds(100);
  static constexpr Clock::duration longestInterval = std::chrono::seconds(2);
  // After this long without a change, the next change counts as the first again.
  static constexpr Clock::duration quietSpell = std::chrono::seconds(1);

  // A change was seen. Returns how long to wait before refreshing, or nothing when a
  // refresh is already due.
  std::optional<Clock::duration> changeSeen(Clock::time_point now);

  // The refresh asked for has run.
  void refreshed(Clock::time_point now);

  // Forgets every change, for a folder no longer watched.
  void reset();

  bool refreshDue() const { return due_; }

 private:
  bool due_ = false;
  bool seenAny_ = false;
  Clock::time_point lastChange_{};
  Clock::time_point lastRefresh_{};
  Clock::duration interval_{};  // zero while changes are rare
};

}  // namespace tallyrix::platform
