// SPDX-License-Identifier: MIT
#include "platform/qt/chart/text_widths.h"

#include <utility>

namespace tallyrix::platform {

void TextWidths::useFont(const QFont& font, int logicalDpi) {
  if (logicalDpi == logicalDpi_ && font == font_) return;
  forgetAll();
  font_ = font;
  logicalDpi_ = logicalDpi;
}

void TextWidths::beginChart() { chartBefore_ = std::exchange(thisChart_, {}); }

double TextWidths::width(const QFontMetricsF& metrics, const QString& text) {
  if (const auto known = thisChart_.constFind(text); known != thisChart_.constEnd()) return *known;
  const auto before = chartBefore_.constFind(text);
  const double width =
      before != chartBefore_.constEnd() ? *before : metrics.horizontalAdvance(text);
  thisChart_.insert(text, width);
  return width;
}

void TextWidths::forgetAll() {
  thisChart_.clear();
  chartBefore_.clear();
}

}  // namespace tallyrix::platform
