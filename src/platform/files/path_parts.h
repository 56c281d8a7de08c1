// SPDX-License-Identifier: MIT
// Splitting a path into the folder and the last part, joining them again, and whether a
// path lies in a folder.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::platform {

struct PathParts {
  std::string folder;    // empty for a bare name: the current directory is its folder
  std::string lastPart;  // the text after the last "/"; empty when the path ends in "/"
};

// "/a/b" gives "/a" and "b"; "/b" gives "/" and "b"; "b" gives "" and "b".
PathParts splitPath(std::string_view path);

// The folder and the name joined by one "/", with no second "/" after a folder that
// already ends in one, such as the root.
std::string joinPath(std::string_view folder, std::string_view name);

// Whether `path` is `folder` or lies under it, comparing whole components: "/a/b" is under
// "/a" and under "/", "/ab" is not under "/a".
bool isAtOrUnder(std::string_view path, std::string_view folder);

}  // namespace tallyrix::platform
