// SPDX-License-Identifier: MIT
// A mount namespace of a test's own, for mounts (a dead FUSE drive, a tmpfs) that no
// other process may see.
#pragma once

#include <optional>
#include <string>

namespace tallyrix::testing {

// Gives the calling process (a child test's) a mount namespace of its own, its mounts
// made private so that none of its own reaches the system. Why not, where it cannot (no
// CAP_SYS_ADMIN, mounts that stay shared): for the test to skip, saying so.
std::optional<std::string> enterPrivateMountNamespace();

}  // namespace tallyrix::testing
