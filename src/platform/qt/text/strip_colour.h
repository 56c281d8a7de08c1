// SPDX-License-Identifier: MIT
// The light yellow of the summary strip, which the chart's marks share: red 255, green 255,
// blue 128 (8454143 as one number, blue in the high byte).
#pragma once

#include <QColor>

namespace tallyrix::platform {

inline const QColor summaryStripYellow{255, 255, 128};

}  // namespace tallyrix::platform
