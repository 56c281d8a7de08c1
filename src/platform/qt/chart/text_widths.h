// SPDX-License-Identifier: MIT
// The widths of the marks' texts, kept from one measuring to the next: a folder refreshed
// or shown again has mostly the labels it had, and shaping thousands of labels is most of
// what a chart of thousands of slices costs.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

namespace tallyrix::platform {

class TextWidths {
 public:
  // The widths the next calls give are those of this font at this resolution; where either
  // differs from the last, every width kept is forgotten.
  void useFont(const QFont& font, int logicalDpi);

  // A new chart's texts follow. Those of the last two charts stay known while it is
  // measured (a folder refreshed, or shown again after another), older ones are forgotten.
  void beginChart();

  // The text's advance as metrics (of the font in use) measure it.
  double width(const QFontMetricsF& metrics, const QString& text);

  void forgetAll();

 private:
  QHash<QString, double> thisChart_;
  QHash<QString, double> lastChart_;
  QHash<QString, double> chartBeforeLast_;
  QFont font_;
  int logicalDpi_ = 0;
};

}  // namespace tallyrix::platform
