// SPDX-License-Identifier: MIT
// The mount table as /proc/self/mountinfo gives it: one entry per mount, its escapes
// decoded to the bytes the kernel holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyrix::platform {

struct MountEntry {
  int mountId = 0;
  int parentId = 0;
  unsigned deviceMajor = 0;
  unsigned deviceMinor = 0;
  std::string root;        // the folder of the file system that is mounted ("/" for all of it)
  std::string mountPoint;  // where it is mounted
  std::string type;        // "ext4", "fuse.sshfs", ...
  std::string source;      // "/dev/sda2", "//server/share", ...
};

// Parses the text of a mountinfo file. Lines that do not have the fields of a mount are
// skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Replaces each "\ooo" (three octal digits) by the byte it stands for.
std::string decodeMountInfoEscapes(std::string_view field);

}  // namespace tallyrix::platform
