// SPDX-License-Identifier: MIT
// Compiled as if it were part of the platform's files room, which the file list is built
// on, never the other way round.
#include "platform/filelist/file_list.h"
