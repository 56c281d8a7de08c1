// SPDX-License-Identifier: MIT
// Compiled as if it were part of the chart, which draws what it is given and knows no
// file list.
#include "platform/filelist/file_list.h"
