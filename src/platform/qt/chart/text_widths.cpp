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

void TextWidths::beginChart() {
  chartBeforeLast_ = std::exchange(lastChart_, std::exchange(thisChart_, {}));
}

double TextWidths::width(const QFontMetricsF& metrics, const QString& text) {
  if (const auto known = thisChart_.constFind(text); known != thisChart_.constEnd()) return *known;
  double width = 0;
  if (const auto last = lastChart_.constFind(text); last != lastChart_.constEnd()) {
    width = *last;
  } else if (const auto before = chartBeforeLast_.constFind(text);
             before != chartBeforeLast_.constEnd()) {
    width = *before;
  } else {
    width = metrics.horizontalAdvance(text);
  }
  thisChart_.insert(text, width);
  return width;
}

void TextWidths::forgetAll() {
  thisChart_.clear();
  lastChart_.clear();
  chartBeforeLast_.clear();
}

}  // namespace tallyrix::platform
