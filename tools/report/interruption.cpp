// SPDX-License-Identifier: MIT
#include "tools/report/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace tallyrix::report {

namespace {

// Ends the process on SIGINT with status 130 (128 + 2), but lets a record being written finish
// first. The handler and the normal code share three atomic flags: while writing is set, the
// handler only notes the interrupt, and writeWhole exits once the text is out. Otherwise the
// handler clears a shown progress line and exits itself, using only calls allowed in a signal
// handler.
constexpr int interruptedStatus = 128 + SIGINT;

std::atomic<bool> progressLineShown{false};
std::atomic<bool> writing{false};
std::atomic<bool> interruptedWhileWriting{false};

static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

void clearProgressLine() {
  if (!progressLineShown.load()) return;
  static constexpr char clear[] = "\r\033[K";
  // The size less 1 leaves out the terminating NUL.
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
}

void onInterrupt(int) {
  if (writing.load()) {
    interruptedWhileWriting.store(true);
    return;
  }
  clearProgressLine();
  _exit(interruptedStatus);
}

}  // namespace

void endAtOnceOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // System calls that can be restarted carry on after the handler returns, instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void setProgressLineShown(bool shown) { progressLineShown.store(shown); }

void writeWhole(CheckedOutput& out, std::string_view text) {
  writing.store(true);
  try {
    out.write(text);
  } catch (...) {
    writing.store(false);
    throw;
  }
  writing.store(false);
  if (interruptedWhileWriting.load()) {
    clearProgressLine();
    _exit(interruptedStatus);
  }
}

}  // namespace tallyrix::report
