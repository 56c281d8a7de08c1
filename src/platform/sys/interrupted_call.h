// SPDX-License-Identifier: MIT
// Repeats a system call that a signal cut off before it did anything (EINTR), which
// network and FUSE file systems allow even where local ones never do.
#pragma once

#include <cerrno>

namespace tallyrix::platform {

// `call` returns -1 with errno set on failure, as system calls do.
template <typename Call>
auto retryingInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace tallyrix::platform
