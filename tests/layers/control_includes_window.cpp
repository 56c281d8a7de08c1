// SPDX-License-Identifier: MIT
// Compiled as if it were part of a Qt control, which serves the window and never calls it.
#include "ui/Unit1.h"
