// SPDX-License-Identifier: MIT
#include "platform/shell/drive_jobs.h"

#include <stdexcept>
#include <system_error>
#include <utility>

namespace tallyrix::platform {

void DriveJobs::post(const std::string& drive, Work work, std::function<bool()> wanted) {
  Drive& jobs = drives_[drive];
  if (jobs.running >= perDrive_) {
    jobs.waiting.push_back({std::move(work), std::move(wanted)});
    return;
  }
  start(drive, std::move(work));
}

void DriveJobs::start(const std::string& drive, Work work) {
  ++drives_[drive].running;
  try {
    jobs_.post([this, drive, work = std::move(work)]() -> JobRunner::Answer {
      JobRunner::Answer answer = work();
      return [this, drive, answer = std::move(answer)] {
        answered(drive);
        answer();
      };
    });
  } catch (const std::system_error& error) {
    --drives_[drive].running;
    throw std::runtime_error(
        std::string("No folder can be read: the system cannot start another thread (") +
        error.what() + ")");
  } catch (...) {
    --drives_[drive].running;
    throw;
  }
}

// The next job that is still wanted takes the worker that came free.
void DriveJobs::answered(const std::string& drive) {
  Drive& jobs = drives_[drive];
  --jobs.running;
  while (!jobs.waiting.empty()) {
    Waiting next = std::move(jobs.waiting.front());
    jobs.waiting.pop_front();
    if (next.wanted && !next.wanted()) continue;
    try {
      return start(drive, std::move(next.work));
    } catch (...) {
      failed_(std::current_exception());
    }
  }
}

}  // namespace tallyrix::platform
