// SPDX-License-Identifier: MIT
// How many more descriptors the process may open before RLIMIT_NOFILE refuses: what a
// walk that holds folders open sizes itself to, rather than failing part-way.
#pragma once

#include <cstddef>

namespace tallyrix::platform {

// The soft descriptor limit less the descriptors open now; 0 where none are left. A
// limit of "unlimited" counts as a million.
std::size_t descriptorsLeft();

}  // namespace tallyrix::platform
