// SPDX-License-Identifier: MIT
#include "platform/qt/results/results_arrived.h"
