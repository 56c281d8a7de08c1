// SPDX-License-Identifier: MIT
#include "platform/files/directory_records.h"

#include "platform/sys/interrupted_call.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

bool DirectoryRecords::refill() {
  if (over_) return false;
  offset_ = 0;
  filled_ = retryingInterrupted(
      [&] { return systemCalls().readDirectoryEntries(folderFd_, buffer_, size_); });
  if (filled_ > 0) return true;
  over_ = true;
  failed_ = filled_ < 0;
  return false;
}

}  // namespace tallyrix::platform
