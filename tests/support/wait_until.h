// SPDX-License-Identifier: MIT
// Lets the event loop run until a condition holds: for what a widget does once its
// events have come, by a signal or a timer.
#pragma once

#include <QTest>
#include <functional>

namespace tallyrix::testing {

// True as soon as `done` holds; false when it still does not after `timeoutMs`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs && !done(); waited += 10) QTest::qWait(10);
  return done();
}

}  // namespace tallyrix::testing
