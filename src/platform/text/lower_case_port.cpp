// SPDX-License-Identifier: MIT
// The logic's lower-casing port, answered by the platform's UTF-8 case mapping.
#include "platform/text/utf8_case.h"
#include "stats/ports/lower_case.h"

namespace tallyrix::stats {

void appendLowerCase(std::string_view text, std::string& out) {
  platform::appendLowerCaseUtf8(text, out);
}

}  // namespace tallyrix::stats
