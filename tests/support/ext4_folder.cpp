// SPDX-License-Identifier: MIT
#include "tests/support/ext4_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tallyrix::testing {

namespace {

// Runs the program with its output thrown away; its exit status, or -1.
int run(std::vector<std::string> command) {
  // The pointers lead into the strings of `command`, this function's own copy, so they stay valid
  // until the call ends; execvp needs the null at the end.
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(arguments[0], arguments.data());
    // Reached only when execvp fails, as when the program isn't installed. The parent then sees
    // status 127, and _exit keeps the child from running the exit handlers and flushing the stdio
    // buffers it inherited.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

bool onExt4(const std::string& path) {
  struct statfs system;
  return statfs(path.c_str(), &system) == 0 && system.f_type == EXT4_SUPER_MAGIC;
}

// The first writable ext4 place wins and no image is made. Each failed attempt returns with
// `folder_` null and `whyNot_` filled in.
Ext4Folder::Ext4Folder() {
  std::vector<std::string> places = {temporaryDirectory(), "/var/tmp"};
  if (char* here = getcwd(nullptr, 0)) {
    places.emplace_back(here);
    free(here);
  }
  for (const std::string& place : places) {
    if (onExt4(place) && access(place.c_str(), W_OK) == 0) {
      folder_ = std::make_unique<TempFolder>(place);
      return;
    }
  }
  const std::string none =
      "none of the temporary directory, /var/tmp and the working directory "
      "is on ext4, and ";
  if (geteuid() != 0) {
    whyNot_ = none + "mounting an ext4 image of our own needs root";
    return;
  }
  imageFolder_ = std::make_unique<TempFolder>();
  const std::string image = *imageFolder_ / "ext4.img";
  mountPoint_ = *imageFolder_ / "mounted";
  imageFolder_->makeFolder("mounted");
  const int fd = open(image.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  // 64 << 20 is 67,108,864 bytes, a 64 MiB file that ftruncate extends without writing any data.
  const bool sized = fd >= 0 && ftruncate(fd, off_t{64} << 20) == 0;
  if (fd >= 0) close(fd);
  if (!sized || run({"mkfs.ext4", "-q", "-F", "-O", "dir_index", image}) != 0) {
    whyNot_ = none + "mkfs.ext4 could not make an image (is e2fsprogs installed?)";
    return;
  }
  if (run({"mount", "-o", "loop", image, mountPoint_}) != 0) {
    whyNot_ = none + "the loop mount of an ext4 image was refused";
    return;
  }
  mounted_ = true;
  folder_ = std::make_unique<TempFolder>(mountPoint_);
}

Ext4Folder::~Ext4Folder() {
  // The test's folder must be emptied while the image is still mounted. `imageFolder_` is a
  // member, so it goes after this body, when the mount point is free to be removed.
  folder_.reset();
  if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace tallyrix::testing
