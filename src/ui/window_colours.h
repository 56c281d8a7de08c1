// SPDX-License-Identifier: MIT
// The window's own colours made to hold on any palette, light or dark: text that can be
// read on its background, and a selection that shows which view has the keyboard.
#pragma once

#include <QColor>
#include <QPalette>

namespace tallyrix::ui {

// The contrast ratio of two colours as WCAG 2 defines it: 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The contrast text needs against its background to be read easily.
inline constexpr double readableContrast = 4.5;

// `wanted` where it can be read on `background`, else `fallback` where that can, else a
// lighter or darker shade of `wanted`, whichever reads; black or white as a last resort.
QColor readableOn(const QColor& background, const QColor& wanted, const QColor& fallback);

// `palette` with an inactive selection unlike the active one, as platforms show a view
// without the keyboard: the active highlight washed halfway into the base, with the
// text colour (black or white) that reads best on it.
QPalette withInactiveSelection(QPalette palette);

}  // namespace tallyrix::ui
