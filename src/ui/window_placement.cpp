// SPDX-License-Identifier: MIT
#include "ui/window_placement.h"

#include <algorithm>

namespace tallyrix::ui {

namespace {

// Clamps one axis at a time. With 592 wanted at 192 in a room of 700 from 0, `last` is 108, so the
// window opens at 108. A window longer than the room gets `last` equal to `first`, which keeps the
// clamp's bounds in order.
int placedAlong(int designed, int length, int first, int room) {
  const int last = first + std::max(0, room - length);
  return std::clamp(designed, first, last);
}

}  // namespace

QPoint placementInside(QPoint designed, QSize size, const QRect& available) {
  return {placedAlong(designed.x(), size.width(), available.left(), available.width()),
          placedAlong(designed.y(), size.height(), available.top(), available.height())};
}

}  // namespace tallyrix::ui
