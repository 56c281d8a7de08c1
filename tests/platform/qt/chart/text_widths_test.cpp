// SPDX-License-Identifier: MIT
// The marks' text widths kept from one chart to the next: always the widths that the font
// in use measures, however many texts came and went, and never those of another font.
#include "platform/qt/chart/text_widths.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>

namespace tallyrix::platform {
namespace {

QFont arial(double points) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  return font;
}

QString label(int i) { return QStringLiteral("ext%1 - %2 шт. - 0.01 %").arg(i).arg(i % 97 + 1); }

TEST(TextWidths, GiveWhatTheFontMeasuresAcrossManyChartsAndAFontChange) {
  TextWidths widths;
  const QFont small = arial(8);
  const QFontMetricsF smallMetrics(small);
  widths.useFont(small, 96);
  // Charts with texts of their own and texts of the charts before them, the last two kept
  // and older ones forgotten: none comes back with another text's width, or another font's.
  constexpr int texts = 3000;
  for (const int first : {0, 1000, 0, 2000, 2500, 0}) {
    widths.beginChart();
    for (int i = first; i < first + texts; i += 3) {
      ASSERT_EQ(widths.width(smallMetrics, label(i)), smallMetrics.horizontalAdvance(label(i)))
          << "chart from " << first << ", text " << i;
    }
  }

  const QFont large = arial(14);
  const QFontMetricsF largeMetrics(large);

  // What is kept is what is not measured again: asked with another font's metrics, a kept
  // text still has the width measured before. A folder shown again after another keeps
  // its widths; one shown three charts ago is measured anew.
  for (const QString& text : {label(1), label(2), label(3)}) {
    widths.beginChart();
    widths.width(smallMetrics, text);
  }
  widths.beginChart();
  EXPECT_EQ(widths.width(largeMetrics, label(2)), smallMetrics.horizontalAdvance(label(2)));
  EXPECT_EQ(widths.width(largeMetrics, label(1)), largeMetrics.horizontalAdvance(label(1)));

  widths.useFont(large, 96);
  for (int i : {0, 3, texts - 1}) {
    EXPECT_EQ(widths.width(largeMetrics, label(i)), largeMetrics.horizontalAdvance(label(i)));
    EXPECT_GT(widths.width(largeMetrics, label(i)), smallMetrics.horizontalAdvance(label(i)));
  }
  // The same font at another resolution measures differently too.
  QImage sharper(1, 1, QImage::Format_RGB32);
  sharper.setDotsPerMeterX(qRound(192 / 0.0254));
  sharper.setDotsPerMeterY(qRound(192 / 0.0254));
  const QFontMetricsF sharperMetrics(large, &sharper);
  widths.useFont(large, sharper.logicalDpiY());
  EXPECT_EQ(widths.width(sharperMetrics, label(0)), sharperMetrics.horizontalAdvance(label(0)));
  EXPECT_NE(widths.width(sharperMetrics, label(0)), largeMetrics.horizontalAdvance(label(0)));
}

}  // namespace
}  // namespace tallyrix::platform
