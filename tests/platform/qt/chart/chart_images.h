// SPDX-License-Identifier: MIT
// The chart rendered into an image at a device pixel ratio, and its pixels read back at
// logical coordinates, for the chart's tests.
#pragma once

#include <QImage>
#include <QPointF>
#include <cmath>

#include "platform/qt/chart/chart.h"

namespace tallyrix::testing {

inline QImage renderChart(platform::TChart& chart, double ratio) {
  QImage image(chart.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  chart.render(&image);
  return image;
}

inline QColor colourAt(const QImage& image, QPointF logical) {
  const double ratio = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(std::floor(logical.x() * ratio)),
                          static_cast<int>(std::floor(logical.y() * ratio)));
}

}  // namespace tallyrix::testing
