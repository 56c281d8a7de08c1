// SPDX-License-Identifier: MIT
// Jobs on the workers, each for one drive: a drive whose calls never return holds at most
// a few workers, its later jobs waiting for one of those to answer, and every other drive
// goes on with workers of its own.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/shell/selected_folder_ports.h"

namespace tallyrix::platform {

class DriveJobs {
 public:
  using Work = std::function<JobRunner::Answer()>;

  // `failed` hears of a job that waited and could not be started when its turn came.
  DriveJobs(JobRunner& jobs, unsigned perDrive, std::function<void(std::exception_ptr)> failed)
      : jobs_(jobs), perDrive_(perDrive), failed_(std::move(failed)) {}

  // Runs `work` for `drive` (its mount point; "" for none) now, or once the drive has a
  // worker free. `wanted`, where given, is asked when a job that waited has its turn: one
  // no longer wanted is dropped then, and never runs. Throws where no worker can be had.
  void post(const std::string& drive, Work work, std::function<bool()> wanted = {});

 private:
  struct Waiting {
    Work work;
    std::function<bool()> wanted;
  };
  struct Drive {
    unsigned running = 0;
    std::deque<Waiting> waiting;
  };

  void start(const std::string& drive, Work work);
  void answered(const std::string& drive);

  JobRunner& jobs_;
  const unsigned perDrive_;
  std::function<void(std::exception_ptr)> failed_;
  std::unordered_map<std::string, Drive> drives_;
};

}  // namespace tallyrix::platform
