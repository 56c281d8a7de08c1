// SPDX-License-Identifier: MIT
#include "ui/window_fit.h"

#include <QFont>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "ui/window_placement.h"

namespace tallyrix::ui {

namespace {

// Room a window manager's frame takes, where the frame is not known before the window is
// first shown.
constexpr int assumedFrameWidth = 8;
constexpr int assumedFrameHeight = 40;

QRect scaled(const QRect& rect, double factor) {
  const int left = static_cast<int>(std::lround(rect.left() * factor));
  const int top = static_cast<int>(std::lround(rect.top() * factor));
  const int right = static_cast<int>(std::lround((rect.right() + 1) * factor));
  const int bottom = static_cast<int>(std::lround((rect.bottom() + 1) * factor));
  return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

void shrinkFont(QWidget& widget, double factor) {
  // Only fonts set on the control itself: the others follow their parent's.
  if (!widget.testAttribute(Qt::WA_SetFont)) return;
  QFont font = widget.font();
  if (font.pixelSize() > 0)
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
  else
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
  widget.setFont(font);
}

void shrinkChildren(QWidget& parent, double factor) {
  for (QObject* child : parent.children()) {
    if (!child->isWidgetType()) continue;
    QWidget& control = *static_cast<QWidget*>(child);
    if (control.isWindow()) continue;
    shrinkFont(control, factor);
    control.setGeometry(scaled(control.geometry(), factor));
    shrinkChildren(control, factor);
  }
}

}  // namespace

double shrinkToFit(QSize window, QSize frame, const QRect& available) {
  if (window.isEmpty() || available.isEmpty()) return 1;
  // The frame keeps its size; only the window inside it shrinks.
  const double across = static_cast<double>(available.width() - frame.width()) / window.width();
  const double down = static_cast<double>(available.height() - frame.height()) / window.height();
  return std::clamp(std::min(across, down), 0.1, 1.0);
}

void shrinkWindow(QWidget& window, double factor, const QRect& available) {
  if (factor >= 1) return;
  const QSize size = scaled(QRect(QPoint(0, 0), window.size()), factor).size();
  shrinkFont(window, factor);
  shrinkChildren(window, factor);
  window.setFixedSize(size);
  window.move(placementInside(window.pos(), size + QSize(assumedFrameWidth, assumedFrameHeight),
                              available));
}

void fitIntoItsScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  shrinkWindow(window,
               shrinkToFit(window.size(), QSize(assumedFrameWidth, assumedFrameHeight), available),
               available);
}

}  // namespace tallyrix::ui
