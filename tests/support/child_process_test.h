// SPDX-License-Identifier: MIT
// Child-process tests: test cases that a parent test runs in a child process of its own
// (as an ordinary user, say, or with a home folder of its own), and only there. Their
// suite's name ends in "InChildProcess"; every other run of the program leaves them out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/private_mount_namespace.h"
#include "tests/support/unprivileged.h"

namespace tallyrix::testing {

// Leaves the child-process tests out of this run unless it is a child started by
// runChildProcessTest. Call after ::testing::InitGoogleTest.
void leaveOutChildProcessTestsUnlessAChild();

// What makes a run of this program the child that runs `test` alone, for a test that
// starts the child itself (through another program, say); runChildProcessTest sets it.
EnvironmentChange childProcessTestVariable(const std::string& test);

// Runs the child-process test `test` ("SuiteInChildProcess.Name") alone, in a child that
// runs this program in `folder`, as "nobody" where `unprivileged` and the process is
// root, with `environment` changed. Empty when it passed, else what the child printed.
std::string runChildProcessTest(const std::string& test, const std::string& folder,
                                bool unprivileged = false,
                                const std::vector<EnvironmentChange>& environment = {});

}  // namespace tallyrix::testing
