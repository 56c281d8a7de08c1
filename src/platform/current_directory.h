// The process's current directory, set and read.
#pragma once

#include <string>

namespace tallyrix::platform {

// The current directory as getcwd reports it (the physical path). Throws
// std::system_error where it cannot be read.
std::string currentDirectory();

// Makes `path` the current directory; false where it cannot be entered.
bool changeDirectory(const std::string& path);

}  // namespace tallyrix::platform
