// SPDX-License-Identifier: MIT
// What `-x` leaves out before the census starts: the mount points of other file systems
// below the root, read from the mount table, so that the walk never opens one (a dead
// network mount would hold it for ever).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/census/tree_census.h"

namespace tallyrix::report {

// The mount points below `root` (a folder as the user gave it) of a device other than
// its own, each by the folder that lists it; `mountInfo` is the text of
// /proc/self/mountinfo. Only folders on the root's side of such mounts are looked up.
std::vector<platform::ListedFolder> otherFileSystemsBelow(const std::string& root,
                                                          std::string_view mountInfo);

}  // namespace tallyrix::report
