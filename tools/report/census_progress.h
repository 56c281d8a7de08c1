// SPDX-License-Identifier: MIT
// How far a census has come, on standard error: only where that is a terminal and only
// once the census has run for more than a second, as one line rewritten in place
// ("N files counted, M folders left") and cleared when the census ends.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/tree_census.h"

namespace tallyrix::report {

class CensusProgressLine {
 public:
  // Figures for the census to keep; null where nothing is to be shown.
  platform::TreeCensusProgress* figures() { return shown_ ? &progress_ : nullptr; }

  CensusProgressLine();

  // Writes `text` (whole lines) to standard error, above the progress line where one
  // is shown.
  void printAbove(const std::string& text);
  ~CensusProgressLine();
  CensusProgressLine(const CensusProgressLine&) = delete;
  CensusProgressLine& operator=(const CensusProgressLine&) = delete;

 private:
  void show();

  platform::TreeCensusProgress progress_;
  bool shown_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  bool lineShown_ = false;
  std::thread thread_;
};

}  // namespace tallyrix::report
