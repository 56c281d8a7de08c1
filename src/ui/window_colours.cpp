// SPDX-License-Identifier: MIT
#include "ui/window_colours.h"

#include <cmath>

namespace tallyrix::ui {

namespace {

// Picks colours by measured contrast instead of fixed choices. Each sRGB channel is made linear
// and weighted into a luminance, and two luminances give the ratio that decides whether a text
// colour reads. Where no given colour will do, and for the inactive selection, new colours come
// from blending two others channel by channel.
double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// `share` is the part taken from `a`: 1 gives `a`, 0 gives `b`.
QColor mixed(const QColor& a, const QColor& b, double share) {
  const QColor x = a.toRgb(), y = b.toRgb();
  return QColor::fromRgbF(static_cast<float>(x.redF() * share + y.redF() * (1 - share)),
                          static_cast<float>(x.greenF() * share + y.greenF() * (1 - share)),
                          static_cast<float>(x.blueF() * share + y.blueF() * (1 - share)));
}

bool readable(const QColor& text, const QColor& background) {
  return contrastRatio(text, background) >= readableContrast;
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  // Larger over smaller makes the order of the arguments irrelevant. Black on white gives 1.05 /
  // 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& wanted, const QColor& fallback) {
  if (readable(wanted, background)) return wanted;
  if (readable(fallback, background)) return fallback;
  // Towards white on a dark background, towards black on a light one, in small steps so
  // that as much of the hue stays as can.
  const QColor far = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  // Step 1 is a tenth of `far`, step 10 is `far` itself. At the 0.18 boundary white still gives
  // 1.05 / 0.23, about 4.57, and black 0.23 / 0.05 = 4.6, both above 4.5.
  for (int step = 1; step <= 10; ++step) {
    const QColor shade = mixed(far, wanted, step / 10.0);
    if (readable(shade, background)) return shade;
  }
  return far;
}

QPalette withInactiveSelection(QPalette palette) {
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  const QColor inactive = mixed(highlight, base, 0.5);
  // Measured against the blended colour, since text that suits the active highlight may not read
  // on it.
  const QColor text = contrastRatio(Qt::black, inactive) >= contrastRatio(Qt::white, inactive)
                          ? QColor(Qt::black)
                          : QColor(Qt::white);
  palette.setColor(QPalette::Inactive, QPalette::Highlight, inactive);
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  return palette;
}

}  // namespace tallyrix::ui
