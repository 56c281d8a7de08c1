// SPDX-License-Identifier: MIT
// The logic's lower-casing port, answered by the platform's UTF-8 case mapping.
#pragma once

#include "stats/ports/lower_case.h"

namespace tallyrix::platform {

// The one lower-casing the program uses: it keeps no state, so one serves every thread.
const stats::LowerCasing& utf8LowerCasing();

}  // namespace tallyrix::platform
