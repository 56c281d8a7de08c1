// SPDX-License-Identifier: MIT
#include "tools/report/interruption.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace tallyrix::report {

namespace {

// How long a record being written may take to finish once a signal has come: enough for a
// reader that reads, nothing a user waits on.
constexpr suseconds_t graceMicroseconds = 200'000;

std::atomic<bool> progressLineShown{false};
std::atomic<bool> writing{false};
std::atomic<int> pendingSignal{0};

static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

void clearProgressLine() {
  if (!progressLineShown.load()) return;
  static constexpr char clear[] = "\r\033[K";
  // The size less 1 leaves out the terminating NUL.
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
}

[[noreturn]] void endFor(int signal) {
  clearProgressLine();
  _exit(128 + signal);
}

// The grace is over: the write that was to finish is blocked on a reader that is not reading.
void onGraceOver(int) { endFor(pendingSignal.load()); }

void onEndingSignal(int signal) {
  // A second signal, or one that comes between records, ends the tool now.
  if (!writing.load() || pendingSignal.load() != 0) endFor(signal);
  pendingSignal.store(signal);
  struct itimerval grace {};
  grace.it_value.tv_usec = graceMicroseconds;
  setitimer(ITIMER_REAL, &grace, nullptr);
}

// Without SA_RESTART: a write blocked on a full pipe returns (EINTR, or what it wrote)
// when a signal comes, so that the grace's end is seen even where the handler runs only
// once a call has returned (as under ThreadSanitizer); the output writes again after it.
void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void endAtOnceOnInterrupt() {
  handle(SIGALRM, onGraceOver);
  handle(SIGINT, onEndingSignal);
  handle(SIGTERM, onEndingSignal);
  signal(SIGXFSZ, SIG_IGN);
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
  if (const int signal = pendingSignal.load(); signal != 0) endFor(signal);
}

}  // namespace tallyrix::report
