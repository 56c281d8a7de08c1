// SPDX-License-Identifier: MIT
// Metric-compatible stand-ins, through fontconfig, for the fonts the window was designed
// with ("MS Sans Serif", Arial), with Cyrillic. Held in memory only: nothing is written.
#pragma once

namespace tallyrix::platform {

// Call before the application object is made, so that the first font lookup sees them.
void installFontAliases();

}  // namespace tallyrix::platform
