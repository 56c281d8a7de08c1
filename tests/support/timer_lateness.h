// SPDX-License-Identifier: MIT
// How well the event loop answers: the worst lateness of a 10 ms timer while it runs,
// for the tests that show the window's thread is never held up.
#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace tallyrix::testing {

// The most a timer may be late while the window's thread is free. A thread held up by a
// call that hangs makes it as late as the whole wait, seconds; a busy machine makes it
// tens of milliseconds, and ThreadSanitizer, which slows every thread many times over,
// hundreds: there the bound only tells the two apart.
#if defined(__SANITIZE_THREAD__)
constexpr auto allowedTimerLateness = std::chrono::milliseconds(500);
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr auto allowedTimerLateness = std::chrono::milliseconds(500);
#else
constexpr auto allowedTimerLateness = std::chrono::milliseconds(50);
#endif
#else
constexpr auto allowedTimerLateness = std::chrono::milliseconds(50);
#endif

// How late, at worst, a 10 ms timer fires while the event loop runs for `span`.
inline std::chrono::steady_clock::duration worstLatenessOfATimer(
    std::chrono::steady_clock::duration span) {
  using Clock = std::chrono::steady_clock;
  constexpr auto interval = std::chrono::milliseconds(10);
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(interval);
  Clock::time_point last = Clock::now();
  Clock::duration worst{};
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    worst = std::max(worst, now - last - interval);
    last = now;
  });
  timer.start();
  QTest::qWait(
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()));
  return worst;
}

}  // namespace tallyrix::testing
