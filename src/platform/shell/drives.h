// SPDX-License-Identifier: MIT
// The drives under the computer node: the mounted file systems a user recognises, picked
// from the mount table and put in the order the tree shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/collation.h"

namespace tallyrix::platform {

enum class DriveKind { Fixed, Removable, Network };

struct Drive {
  std::string mountPoint;  // also the drive's display name
  DriveKind kind = DriveKind::Fixed;

  friend bool operator==(const Drive&, const Drive&) = default;
};

// The drives described by the text of a mountinfo file: system mounts, bind duplicates
// and mounts hidden under another on the same point left out; "/" first, then the local
// drives, then the network ones, each group in collation order of the mount points.
std::vector<Drive> drivesFromMountInfo(std::string_view mountInfoText, const Collation& collation);

// The same for this process's mounts. An unreadable table gives "/" alone.
std::vector<Drive> currentDrives(const Collation& collation);

// The text of /proc/self/mountinfo; empty where it cannot be read.
std::string readMountInfoText();

}  // namespace tallyrix::platform
