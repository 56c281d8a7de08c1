// SPDX-License-Identifier: MIT
// A window of fixed size on a screen too small for it: the window and every control in
// it shrink by one factor, each keeping its place relative to the others, so that the
// whole window, its title bar included, lies inside the screen's available area.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace tallyrix::ui {

// How much a window of `window` inside a frame (title bar and borders) that takes `frame`
// must shrink to lie, frame and all, inside `available`: 1 where it already does.
double shrinkToFit(QSize window, QSize frame, const QRect& available);

// Shrinks the window, its controls and their fonts by `factor`, and places it inside
// `available`; a factor of 1 changes nothing.
void shrinkWindow(QWidget& window, double factor, const QRect& available);

// The window on the screen it opens on: shrunk where that screen cannot hold it.
void fitIntoItsScreen(QWidget& window);

}  // namespace tallyrix::ui
