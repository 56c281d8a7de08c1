// SPDX-License-Identifier: MIT
#include "platform/text/utf8_case.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tallyrix::platform {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool isAscii(std::string_view text) {
  for (const unsigned char byte : text) {
    if (byte >= 0x80) return false;
  }
  return true;
}

void appendLowerCaseUtf8(std::string_view text, std::string& out) {
  // Most extensions are ASCII: copied whole, lowered in place, and taken back at the first
  // byte that is not.
  const std::size_t before = out.size();
  out.append(text);
  char* const copied = out.data() + before;
  std::size_t done = 0;
  while (done < text.size() && static_cast<unsigned char>(copied[done]) < 0x80) {
    copied[done] = lowerAscii(copied[done]);
    ++done;
  }
  if (done == text.size()) return;
  out.resize(before);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 codePoint;
    U8_NEXT(bytes, offset, length, codePoint);
    if (codePoint < 0) {
      // An ill-formed sequence: U8_NEXT consumed only bytes of 0x80 and above, which
      // go out unchanged.
      out.append(text.data() + start, static_cast<std::size_t>(offset - start));
      continue;
    }
    const UChar32 lowered = u_tolower(codePoint);
    char encoded[U8_MAX_LENGTH];
    std::int32_t encodedLength = 0;
    U8_APPEND_UNSAFE(encoded, encodedLength, lowered);
    out.append(encoded, static_cast<std::size_t>(encodedLength));
  }
}

std::string lowerCaseUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendLowerCaseUtf8(text, out);
  return out;
}

}  // namespace tallyrix::platform
