// SPDX-License-Identifier: MIT
// Compiled as if it were part of the chart, which draws and leaves errors to the window;
// the error box shares no include root with the text the chart draws.
#include "platform/qt/errors/standard_error_box.h"
