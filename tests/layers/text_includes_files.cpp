// SPDX-License-Identifier: MIT
// Compiled as if it were part of the platform's text room, which lies below the rooms
// that read folders.
#include "platform/files/directory_search.h"
