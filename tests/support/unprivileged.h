// SPDX-License-Identifier: MIT
// Running part of a test as an ordinary user, where permissions on folders bite even when
// the tests themselves run as root.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallyrix::testing {

// Runs `body` in a forked child as the user "nobody" when the process is root, else in
// the process itself, and returns the text it returned (by convention empty for
// success, else what went wrong). Empty optional when no unprivileged user exists.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& body);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A variable to set for a child, or to remove where `value` is empty.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
};

// Runs the program with `arguments` in `folder`, optionally as "nobody" when root, and
// collects its output. The program is opened before the privileges are dropped, so it runs
// from wherever it lies, whether or not "nobody" could reach it.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, bool unprivileged = false,
                         const std::vector<EnvironmentChange>& environment = {});

}  // namespace tallyrix::testing
