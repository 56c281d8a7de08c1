// SPDX-License-Identifier: MIT
#include "tests/support/child_process_test.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tallyrix::testing {

namespace {

// Set in the child to the one test it runs.
constexpr const char* childVariable = "TALLYRIX_CHILD_PROCESS_TEST";
constexpr const char* childSuites = "*InChildProcess.*";

}  // namespace

void leaveOutChildProcessTestsUnlessAChild() {
  if (std::getenv(childVariable) != nullptr) return;
  // A filter has one negative part at most, after its only '-'.
  std::string filter = GTEST_FLAG_GET(filter);
  filter += filter.find('-') == std::string::npos ? "-" : ":";
  GTEST_FLAG_SET(filter, filter + childSuites);
}

EnvironmentChange childProcessTestVariable(const std::string& test) {
  return {childVariable, test};
}

std::string runChildProcessTest(const std::string& test, const std::string& folder,
                                bool unprivileged,
                                const std::vector<EnvironmentChange>& environment) {
  std::vector<EnvironmentChange> childEnvironment = environment;
  childEnvironment.push_back({childVariable, test});
  const ProcessResult result = runProgram("/proc/self/exe", {"--gtest_filter=" + test}, folder,
                                          unprivileged, childEnvironment);
  if (result.exitCode == 0 && result.out.find("[  PASSED  ] 1 test") != std::string::npos) {
    return "";
  }
  return "the child ended with " + std::to_string(result.exitCode) + ":\n" + result.out +
         result.err;
}

}  // namespace tallyrix::testing
