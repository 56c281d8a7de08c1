// SPDX-License-Identifier: MIT
// Compiled as if it were part of the report, which refreshes without a window.
#include "ui/start_up.h"
