// SPDX-License-Identifier: MIT
#include "platform/text/utf8_lower_casing.h"

#include "platform/text/utf8_case.h"

namespace tallyrix::platform {

namespace {

class Utf8LowerCasing final : public stats::LowerCasing {
 public:
  void appendLowerCase(std::string_view text, std::string& out) const override {
    appendLowerCaseUtf8(text, out);
  }
};

}  // namespace

const stats::LowerCasing& utf8LowerCasing() {
  static const Utf8LowerCasing casing;
  return casing;
}

}  // namespace tallyrix::platform
