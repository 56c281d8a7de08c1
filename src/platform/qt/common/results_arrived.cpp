// SPDX-License-Identifier: MIT
#include "platform/qt/common/results_arrived.h"
