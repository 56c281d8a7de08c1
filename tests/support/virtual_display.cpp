// SPDX-License-Identifier: MIT
#include "tests/support/virtual_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tallyrix::testing {

// Starts Xvfb in a forked child and reads from a pipe the number of the display it took, up to the
// newline. The name and pid are kept for the test, and the destructor ends the server and reaps
// it. After a failure pid_ is -1, which leaves the destructor nothing to do.
VirtualDisplay::VirtualDisplay() {
  int channel[2];
  if (pipe(channel) != 0) return;
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return;
  }
  if (child == 0) {
    close(channel[0]);
    const std::string fd = std::to_string(channel[1]);
    // Xvfb writes the number of the display it took to -displayfd once it listens.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
           "1024x768x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[1]);
  std::string number;
  pollfd ready{channel[0], POLLIN, 0};
  // The ten seconds are for each byte, not for the whole number.
  while (poll(&ready, 1, 10000) > 0) {
    char c;
    if (read(channel[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(channel[0]);
  pid_ = child;
  if (number.empty()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace tallyrix::testing
