// SPDX-License-Identifier: MIT
// The main of a test program whose tests fail allocations (tests/support/allocation_failure.h):
// ICU takes the failing heap before anything has used it, then every test runs.
#include <gtest/gtest.h>

#include "tests/support/allocation_failure.h"

int main(int argc, char** argv) {
  if (!tallyrix::testing::giveIcuTheFailingHeap()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
