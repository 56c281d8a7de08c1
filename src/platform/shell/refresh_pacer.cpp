// SPDX-License-Identifier: MIT
#include "platform/shell/refresh_pacer.h"

#include <algorithm>

namespace tallyrix::platform {

// Keeps one refresh pending at a time: changeSeen sets due_ and gives the wait, and until
// refreshed clears it further changes just move lastChange_.
std::optional<RefreshPacer::Clock::duration> RefreshPacer::changeSeen(Clock::time_point now) {
  if (!seenAny_ || now - lastChange_ >= quietSpell) interval_ = Clock::duration::zero();
  seenAny_ = true;
  lastChange_ = now;
  if (due_) return std::nullopt;
  due_ = true;
  if (interval_ == Clock::duration::zero()) return firstDelay;
  // Counted from the last refresh: 30 ms after it, an interval of 100 ms leaves 70 ms.
  return std::max(Clock::duration::zero(), lastRefresh_ + interval_ - now);
}

void RefreshPacer::refreshed(Clock::time_point now) {
  due_ = false;
  lastRefresh_ = now;
  interval_ = interval_ == Clock::duration::zero() ? shortestInterval
                                                   : std::min(interval_ * 2, longestInterval);
}

void RefreshPacer::reset() { *this = RefreshPacer(); }

}  // namespace tallyrix::platform
