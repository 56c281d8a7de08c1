// SPDX-License-Identifier: MIT
// Compiled as if it were part of the logic: the platform's headers are out of its reach.
#include "platform/filelist/file_list.h"
