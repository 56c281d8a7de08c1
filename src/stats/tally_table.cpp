// SPDX-License-Identifier: MIT
#include "stats/tally_table.h"

#include "stats/escaped_text.h"
#include "stats/share_text.h"

namespace tallyrix::stats {

// Builds one row per index, which pairs an extension with its count in the tally's parallel
// arrays. An empty tally gives the header alone, so no share is computed for it.
std::string tallyAsTsv(const ExtensionTally& tally, std::int32_t fileCount) {
  std::string table = "extension\tcount\tshare\n";
  for (std::size_t i = 0; i < tally.size(); ++i) {
    const std::int32_t count = tally.filecounts[i];
    table += escaped(tally.fileexts[i]);
    table += '\t';
    table += std::to_string(count);
    table += '\t';
    table += shareText(sharePercent(count, fileCount));
    table += '\n';
  }
  return table;
}

}  // namespace tallyrix::stats
