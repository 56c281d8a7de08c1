// SPDX-License-Identifier: MIT
// Work asked of a worker again and again where only the answer to the latest request
// counts: each request overtakes those before it, and an answer is taken only if it is
// for the one request still awaited.
#pragma once

#include <cstdint>
#include <optional>

namespace tallyrix::platform {

class LatestRequest {
 public:
  using Number = std::uint64_t;

  // A new request, which every answer on its way for an earlier one no longer counts.
  Number start() {
    awaited_ = ++last_;
    return last_;
  }
  // Whether the answer for `number` is awaited; it then no longer is.
  bool take(Number number) {
    if (awaited_ != number) return false;
    awaited_.reset();
    return true;
  }
  // Awaits the answer for an earlier request again, in place of any later one's.
  void resume(Number number) { awaited_ = number; }
  // Drops every answer on its way.
  void cancel() { awaited_.reset(); }
  bool awaited() const { return awaited_.has_value(); }
  bool awaits(Number number) const { return awaited_ == number; }
  // The latest request's number.
  Number last() const { return last_; }

 private:
  Number last_ = 0;
  std::optional<Number> awaited_;
};

}  // namespace tallyrix::platform
