// SPDX-License-Identifier: MIT
// Renaming a folder within its own parent, as an in-place edit of its name asks.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::platform {

// Why a new name cannot be given to a folder; empty when it can be tried.
std::string refusalOfNewFolderName(std::string_view newName);

// Renames the folder at `folderPath` to `newName` in the same parent, never replacing
// an entry that exists. Returns the new path; throws std::runtime_error with the reason
// (the name refused, or the system's error) and leaves the folder as it was.
std::string renameFolderInPlace(const std::string& folderPath, std::string_view newName);

}  // namespace tallyrix::platform
