// SPDX-License-Identifier: MIT
#include "tools/report/census_progress.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "tools/report/interruption.h"

namespace tallyrix::report {

namespace {

using namespace std::chrono_literals;

void writeToError(const std::string& text) {
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

CensusProgressLine::CensusProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {
  if (shown_) thread_ = std::thread([this] { show(); });
}

CensusProgressLine::~CensusProgressLine() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  thread_.join();
}

void CensusProgressLine::show() {
  std::unique_lock lock(mutex_);
  if (done_.wait_for(lock, 1s, [this] { return finished_; })) return;
  setProgressLineShown(lineShown_ = true);
  do {
    const std::string line = "\r" + std::to_string(progress_.entriesCounted.load()) +
                             " files counted, " + std::to_string(progress_.foldersLeft.load()) +
                             " folders left\033[K";
    writeToError(line);
  } while (!done_.wait_for(lock, 200ms, [this] { return finished_; }));
  setProgressLineShown(lineShown_ = false);
  writeToError("\r\033[K");
}

void CensusProgressLine::printAbove(const std::string& text) {
  const std::lock_guard lock(mutex_);
  writeToError(lineShown_ ? "\r\033[K" + text : text);
}

}  // namespace tallyrix::report
