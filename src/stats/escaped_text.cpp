// SPDX-License-Identifier: MIT
#include "stats/escaped_text.h"

#include <cstdint>

namespace tallyrix::stats {

std::string escaped(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += hexDigits[byte >> 4];
      out += hexDigits[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tallyrix::stats
