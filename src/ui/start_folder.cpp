// SPDX-License-Identifier: MIT
#include "ui/start_folder.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "platform/filelist/prepared_folder.h"
#include "platform/files/current_directory.h"
#include "platform/sys/system_calls.h"
#include "platform/threads/workers.h"

namespace tallyrix::ui {

struct StartFolder::Shared {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int error = 0;
  std::string path;
  platform::SharedDescriptor folder;  // the folder, opened for fchdir
};

StartFolder::StartFolder(std::string folder)
    : folder_(std::move(folder)), shared_(std::make_shared<Shared>()) {
  // A worker starts in the process's current directory, and has one of its own.
  const platform::SharedDescriptor start = platform::openCurrentDirectory();
  platform::workers::post([shared = shared_, folder = folder_, start] {
    int error = 0;
    std::string path;
    platform::SharedDescriptor opened;
    if (start) platform::systemCalls().changeDirectoryTo(start->fd());
    if (!platform::changeDirectory(folder)) {
      error = errno;
    } else {
      try {
        path = platform::currentDirectory();
        opened = platform::openCurrentDirectory();
        if (!opened) error = errno;
      } catch (const std::system_error& e) {
        error = e.code().value();
      }
    }
    const std::lock_guard lock(shared->mutex);
    shared->done = true;
    shared->error = error;
    shared->path = std::move(path);
    shared->folder = std::move(opened);
    shared->answered.notify_all();
  });
}

bool StartFolder::say(const Shared& answer) const {
  if (answer.error == 0) return true;
  std::fprintf(stderr, "tallyrix: cannot enter %s: %s\n", folder_.c_str(),
               std::generic_category().message(answer.error).c_str());
  return false;
}

StartFolder::Outcome StartFolder::enterWithin(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->answered.wait_for(lock, limit, [&] { return shared_->done; })) {
    return Outcome::Late;
  }
  taken_ = true;
  if (!say(*shared_)) return Outcome::Failed;
  // The folder's server has just answered: entering what it opened waits on nothing more.
  if (platform::systemCalls().changeDirectoryTo(shared_->folder->fd()) != 0) {
    shared_->error = errno;
    say(*shared_);
    return Outcome::Failed;
  }
  return Outcome::Entered;
}

StartFolder::Answer StartFolder::takeLateAnswer() {
  const std::lock_guard lock(shared_->mutex);
  if (!shared_->done || taken_) return {};
  taken_ = true;
  if (!say(*shared_)) return {true, std::nullopt};
  return {true, shared_->path};
}

}  // namespace tallyrix::ui
