// SPDX-License-Identifier: MIT
// The main of the window's tests: ICU takes the heap that the out-of-memory tests make
// fail before anything has used it; then the window's start-up and every test.
#include "tests/support/allocation_failure.h"
#include "tests/ui/run_window_tests.h"

int main(int argc, char** argv) {
  if (!tallyrix::testing::giveIcuTheFailingHeap()) return 1;
  return tallyrix::testing::runWindowTests(argc, argv);
}
