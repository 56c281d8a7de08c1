// SPDX-License-Identifier: MIT
// The process's current directory, set and read.
#pragma once

#include <string>

namespace tallyrix::platform {

// The current directory as getcwd reports it (the physical path), however long. Throws
// std::system_error where it cannot be read; with ENOENT where the folder was removed and
// so has no name any more.
std::string currentDirectory();

// The name the current directory had before it was removed, as the kernel keeps it;
// "." where even that cannot be had.
std::string lastNameOfRemovedCurrentDirectory();

// Makes `path`, of any length, the current directory; false where it cannot be entered.
bool changeDirectory(const std::string& path);

}  // namespace tallyrix::platform
