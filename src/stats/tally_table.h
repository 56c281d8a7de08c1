// SPDX-License-Identifier: MIT
// The tally as a table to paste elsewhere: tab-separated text with a header line, then
// the extension, the count and the share of each key, in the order the pie shows them.
#pragma once

#include <cstdint>
#include <string>

#include "stats/extension_tally.h"

namespace tallyrix::stats {

// "extension\tcount\tshare\n", then "txt\t1\t33.33\n" per key; the extensions escaped as
// `escaped` does, so that none breaks a row. `fileCount` is the listed files' number.
std::string tallyAsTsv(const ExtensionTally& tally, std::int32_t fileCount);

}  // namespace tallyrix::stats
