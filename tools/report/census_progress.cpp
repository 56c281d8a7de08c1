// SPDX-License-Identifier: MIT
#include "tools/report/census_progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/report/interruption.h"

namespace tallyrix::report {

namespace {

using namespace std::chrono_literals;

void writeToError(const std::string& text) {
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
}

bool terminalRewritesLines() {
  const char* term = std::getenv("TERM");
  return isatty(STDERR_FILENO) == 1 && term != nullptr && *term != '\0' &&
         std::string_view(term) != "dumb";
}

bool progressShown(ReportOptions::Progress asked, bool rewrites) {
  switch (asked) {
    case ReportOptions::Progress::always:
      return true;
    case ReportOptions::Progress::never:
      return false;
    case ReportOptions::Progress::automatic:
      break;
  }
  return rewrites;
}

}  // namespace

CensusProgressLine::CensusProgressLine(ReportOptions::Progress asked)
    : ansi_(terminalRewritesLines()) {
  shown_ = progressShown(asked, ansi_);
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
    writeToError(lineOf(std::to_string(progress_.entriesCounted.load()) + " files counted, " +
                        std::to_string(progress_.foldersLeft.load()) + " folders left"));
  } while (!done_.wait_for(lock, 200ms, [this] { return finished_; }));
  setProgressLineShown(lineShown_ = false);
  writeToError(lineOf("") + "\r");
}

std::string CensusProgressLine::lineOf(const std::string& text) {
  std::string line = "\r" + text;
  if (ansi_) {
    line += "\033[K";
  } else if (text.size() < lastLength_) {
    line.append(lastLength_ - text.size(), ' ');
  }
  lastLength_ = text.size();
  return line;
}

void CensusProgressLine::printAbove(const std::string& text) {
  const std::lock_guard lock(mutex_);
  writeToError(lineShown_ ? lineOf("") + "\r" + text : text);
}

}  // namespace tallyrix::report
