// SPDX-License-Identifier: MIT
// Compiled as if it were part of the logic: the window's headers are out of its reach.
#include "ui/Unit1.h"
