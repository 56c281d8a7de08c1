// SPDX-License-Identifier: MIT
// The main of the test programs of the Qt controls.
#include "tests/support/widget_tests.h"

int main(int argc, char** argv) { return tallyrix::testing::runWidgetTests(argc, argv); }
