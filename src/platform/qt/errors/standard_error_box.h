// SPDX-License-Identifier: MIT
// The one place where an error that leaves an event handler is shown: a modal box with
// the application's title, the critical icon and one OK button; then the program goes on.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sys/error_message.h"

class QWidget;

namespace tallyrix::platform {

// The message as the box shows it: with "." added when its last character sorts after
// "." (any letter, digit or character beyond ASCII does).
std::string errorBoxText(std::string_view message);

// Holds back some address space from now on for the "Out of memory." box: it is let go
// just before such a box is built, so that the box's own allocations (Qt's, the window
// system's) find room where the failed work found none, and held back again once the
// box is closed. Call once at start-up.
void reserveMemoryForTheErrorBox();

// Shows the box, owned by `owner`, and returns when the user has closed it. It never
// throws: where memory runs out even for the box, "tallyrix: MESSAGE" goes to standard
// error instead.
void showStandardErrorBox(QWidget* owner, std::string_view message) noexcept;
void showStandardErrorBox(QWidget* owner, const std::exception& error) noexcept;

// Runs the handler; an exception it throws is shown in the standard error box, and the
// rest of the handler's work is skipped.
template <typename Handler>
void runShowingErrors(QWidget* owner, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    showStandardErrorBox(owner, error);
  }
}

}  // namespace tallyrix::platform
