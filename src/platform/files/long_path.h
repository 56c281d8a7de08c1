// SPDX-License-Identifier: MIT
// Calls on paths of any length. The system takes at most PATH_MAX bytes of path at once;
// a longer path is walked in pieces, each opened relative to the folder before it. A
// shorter one goes to the system call as it is.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tallyrix::platform {

// Like open(2): a descriptor, or -1 with errno set. Opens only what exists: there is no
// mode for O_CREAT to give.
int openLongPath(const std::string& path, int flags);

// Like fstatat(AT_FDCWD, path, status, flags); `flags` is 0 or AT_SYMLINK_NOFOLLOW.
int statLongPath(const std::string& path, struct stat* status, int flags);

// Like chdir(2): 0, or -1 with errno set.
int changeDirectoryLongPath(const std::string& path);

}  // namespace tallyrix::platform
