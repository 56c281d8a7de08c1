// SPDX-License-Identifier: MIT
// The widths of the marks' texts, kept from one measuring to the next: a folder refreshed
// or shown again has mostly the labels it had, and shaping thousands of labels is most of
// what a chart of thousands of slices costs.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <cstddef>

namespace tallyrix::platform {

class TextWidths {
 public:
  // The widths the next calls give are those of this font at this resolution; where either
  // differs from the last, every width kept is forgotten.
  void useFont(const QFont& font, int logicalDpi);

  // The text's advance as metrics (of the font in use) measure it.
  double width(const QFontMetricsF& metrics, const QString& text);

  void forgetAll();

 private:
  // Two generations: a width measured or asked for goes into the newer; when that has
  // grown past its limit it becomes the older one, and the oldest is dropped. Memory stays
  // bounded, and the texts of the last few charts stay known.
  static constexpr qsizetype generationLimit = 8192;
  QHash<QString, double> newer_;
  QHash<QString, double> older_;
  QFont font_;
  int logicalDpi_ = 0;
};

}  // namespace tallyrix::platform
