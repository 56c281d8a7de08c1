// SPDX-License-Identifier: MIT
// Paints a laid-out chart: background, the 3D pie with navy outlines where the slices are
// wide enough for them, and the marks shown with their arrows and leaders. Everything is drawn as
// vectors, so it is sharp at any device pixel ratio.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <span>

#include "platform/qt/chart/chart_layout.h"
#include "platform/qt/text/strip_colour.h"
#include "stats/ports/pie_series_operations.h"

namespace tallyrix::platform {

QColor sliceQColor(stats::SliceColour colour);

inline const QColor outlineColour{0, 0, 128};  // navy
inline const QColor markBackground = summaryStripYellow;
inline const QColor markTextColour{Qt::black};
inline const QColor markFrameColour{Qt::black};
inline const QColor arrowColour{Qt::white};
inline const QColor arrowEdgeColour{64, 64, 64};
inline const QColor leaderColour{64, 64, 64};

// The contrast ratio of two colours as WCAG 2 defines it: 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// Lines and frames need this much contrast with the background to be seen.
inline constexpr double graphicsContrast = 3.0;
// `wanted` where it shows on `background`; on a background too near it, a light grey or a
// dark one, whichever shows.
QColor lineColourOn(const QColor& background, const QColor& wanted);

struct ChartPaintInput {
  std::span<const stats::SliceColour> colours;
  std::span<const QString> markTexts;  // one per slice; those of shown marks as they fit
  QFont markFont;
  double markTextAscent = 0;
  QColor background;
  QRectF area;     // the whole chart, filled with the background
  QRectF exposed;  // marks outside it are not drawn
};

void paintChart(QPainter& painter, const ChartLayout& layout, const ChartPaintInput& input);

}  // namespace tallyrix::platform
