// SPDX-License-Identifier: MIT
// How far a census has come, on standard error: by default only where that is a terminal
// that can rewrite a line (TERM set and not "dumb"), and only once the census has run for
// more than a second, as one line rewritten in place ("N files counted, M folders left")
// and cleared when the census ends.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/census/tree_census.h"
#include "tools/report/report_options.h"

namespace tallyrix::report {

class CensusProgressLine {
 public:
  // Figures for the census to keep; null where nothing is to be shown.
  platform::TreeCensusProgress* figures() { return shown_ ? &progress_ : nullptr; }

  explicit CensusProgressLine(ReportOptions::Progress asked);

  // Writes `text` (whole lines) to standard error, above the progress line where one
  // is shown.
  void printAbove(const std::string& text);
  ~CensusProgressLine();
  CensusProgressLine(const CensusProgressLine&) = delete;
  CensusProgressLine& operator=(const CensusProgressLine&) = delete;

 private:
  void show();
  // "\r" and the line, which then ends as one it replaces must.
  std::string lineOf(const std::string& text);

  platform::TreeCensusProgress progress_;
  bool shown_;
  // Whether the terminal takes the ANSI erase to its line's end; where not (a dumb
  // terminal, a file, with --progress), a shorter line is padded with spaces instead.
  bool ansi_;
  std::size_t lastLength_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  bool lineShown_ = false;
  std::thread thread_;
};

}  // namespace tallyrix::report
