// SPDX-License-Identifier: MIT
// The main of a test program that builds the window: the offscreen platform and the
// program's own start-up (tallyrix::ui::startApplication), then every test.
#pragma once

#include "tests/support/widget_tests.h"
#include "ui/start_up.h"

namespace tallyrix::testing {

inline int runWindowTests(int argc, char** argv) {
  return runWidgetTests(argc, argv, ui::startApplication);
}

}  // namespace tallyrix::testing
