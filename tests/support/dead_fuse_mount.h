// SPDX-License-Identifier: MIT
// A FUSE mount with no server behind it, as a network drive whose server has stopped
// answering: every request on it waits until the descriptor is closed, and then fails
// (ENOTCONN). Made with /dev/fuse and mount(2) directly, no library; it needs root and
// /dev/fuse, and says why where it cannot be had.
#pragma once

#include <optional>
#include <string>

namespace tallyrix::testing {

class DeadFuseMount {
 public:
  // Mounts on the empty folder `mountPoint`, with the type the mount table shows.
  explicit DeadFuseMount(std::string mountPoint, const std::string& type = "fuse.sshfs");
  ~DeadFuseMount();
  DeadFuseMount(const DeadFuseMount&) = delete;
  DeadFuseMount& operator=(const DeadFuseMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why it could not be mounted; empty where it was.
  const std::string& whyNot() const { return whyNot_; }

  // The server goes away: whatever waits on the mount fails now, and so does all that
  // follows.
  void closeDescriptor();

 private:
  std::string mountPoint_;
  int fd_ = -1;
  bool mounted_ = false;
  std::string whyNot_;
};

// Whether a test that needs a dead FUSE mount must fail rather than skip where it cannot
// have one: set by ./dev.sh test, as on CI (TALLYRIX_FUSE_REQUIRED).
bool deadFuseMountRequired();

// Why a dead FUSE mount cannot be had here (not root, no /dev/fuse); nothing where it can.
std::optional<std::string> whyNoDeadFuseMount();

}  // namespace tallyrix::testing
