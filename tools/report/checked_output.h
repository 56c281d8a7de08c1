// SPDX-License-Identifier: MIT
// Standard output that never hides a failed write: every write is checked, and so is the
// final close, where a file system may report a write it could not complete. The first
// failure ends the output; the report says so and exits 1.
#pragma once

#include <string_view>
#include <system_error>

namespace tallyrix::report {

// Thrown once standard output cannot take what is written; code() tells why.
class OutputFailed : public std::system_error {
 public:
  explicit OutputFailed(int error) : std::system_error(error, std::generic_category()) {}
};

class CheckedOutput {
 public:
  // Standard output closed at start-up ("tool >&-") fails the first write.
  CheckedOutput();

  // Writes all of `text`; throws OutputFailed where it cannot, or where a write before
  // has failed.
  void write(std::string_view text);

  // Closes standard output; throws OutputFailed where that fails.
  void close();

 private:
  int error_ = 0;
};

}  // namespace tallyrix::report
