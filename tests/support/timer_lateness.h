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

// The most a timer may be late while the window's thread is free: a bound on a hang, not
// on speed. A thread held up by a call that hangs makes the timer as late as the whole
// wait, a second or more; a busy machine, or a sanitizer that slows every thread many
// times over, makes it late by tens or hundreds of milliseconds. How late it is on a
// quiet machine is the window benchmark's to measure.
constexpr auto allowedTimerLateness = std::chrono::milliseconds(700);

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
