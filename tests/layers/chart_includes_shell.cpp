// SPDX-License-Identifier: MIT
// Compiled as if it were part of the chart, which knows nothing of folders or watches.
#include "platform/shell/folder_watch.h"
