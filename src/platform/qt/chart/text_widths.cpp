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

double TextWidths::width(const QFontMetricsF& metrics, const QString& text) {
  if (const auto known = newer_.constFind(text); known != newer_.constEnd()) return *known;
  double width = 0;
  if (const auto kept = older_.constFind(text); kept != older_.constEnd()) {
    width = *kept;
  } else {
    width = metrics.horizontalAdvance(text);
  }
  if (newer_.size() >= generationLimit) {
    older_ = std::exchange(newer_, {});
  }
  newer_.insert(text, width);
  return width;
}

void TextWidths::forgetAll() {
  newer_.clear();
  older_.clear();
}

}  // namespace tallyrix::platform
