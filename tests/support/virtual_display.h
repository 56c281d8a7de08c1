// SPDX-License-Identifier: MIT
// An X server of a test's own (Xvfb), for a window test on the real xcb platform rather
// than the offscreen one; gone when the test ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace tallyrix::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display; started() tells whether it could be.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool started() const { return pid_ > 0; }
  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace tallyrix::testing
