// SPDX-License-Identifier: MIT
#include "tools/report/checked_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tallyrix::report {

CheckedOutput::CheckedOutput() {
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) {
    error_ = EBADF;
    // Held by something that takes no writes, so that no descriptor the report opens
    // later becomes its standard output.
    open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
}

void CheckedOutput::write(std::string_view text) {
  if (error_ != 0) throw OutputFailed(error_);
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      throw OutputFailed(error_);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void CheckedOutput::close() {
  if (error_ != 0) throw OutputFailed(error_);
  // Closed even where close reports EINTR: it is not to be retried on Linux.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
    error_ = errno;
    throw OutputFailed(error_);
  }
  error_ = EBADF;  // nothing more can be written
}

}  // namespace tallyrix::report
