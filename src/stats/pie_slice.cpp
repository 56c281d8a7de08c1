// SPDX-License-Identifier: MIT
#include "stats/pie_slice.h"

#include "stats/share_text.h"
#include "stats/summary_texts.h"

namespace tallyrix::stats {

PieSlice pieSlice(std::string_view key, std::int64_t count, std::int64_t total, std::size_t index) {
  std::string share = shareText(sharePercent(count, total));
  std::string label = sliceLabel(key, count, share);
  return {std::move(share), std::move(label), sliceColour(index)};
}

}  // namespace tallyrix::stats
