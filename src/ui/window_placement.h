// SPDX-License-Identifier: MIT
// Where a top-level window opens: where it was designed to, unless that would put part
// of it off the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tallyrix::ui {

// `designed` where a window of `size` placed there lies wholly inside `available`; else
// the nearest place where it does. A window larger than `available` keeps its top left
// corner inside, so that its title bar and close button can be reached.
QPoint placementInside(QPoint designed, QSize size, const QRect& available);

}  // namespace tallyrix::ui
