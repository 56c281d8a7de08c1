// SPDX-License-Identifier: MIT
// Where a symbolic link to a file leads: the folder that holds the file's own name, at
// the end of the link's chain, so that a census can tell whether it meets the file by
// that name too.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "stats/ports/census_entries.h"

namespace tallyrix::platform {

struct LinkHome {
  stats::FileIdentity folder;
  std::string name;  // the file's own name there
};

// The home of the file `target` that the link `name` in the folder `folderFd` leads to,
// following the chain one link at a time; nothing where it cannot be told (a link that
// changed meanwhile, a folder on the way that cannot be searched).
std::optional<LinkHome> linkHomeOf(int folderFd, const char* name, const struct stat& target);

}  // namespace tallyrix::platform
