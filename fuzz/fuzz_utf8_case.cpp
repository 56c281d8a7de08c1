// SPDX-License-Identifier: MIT
// The lower-casing of arbitrary bytes against a reference built here: a decoder of
// well-formed UTF-8 written from the Unicode table of well-formed byte sequences, ICU's
// simple lower-case mapping of each code point, and ill-formed bytes copied as they are.
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/utf8_case.h"

namespace {

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the well-formed sequence at the start of `text`, or 0 if none starts there.
std::size_t wellFormedLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3, secondLow = 0xA0;
  } else if (inRange(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3, secondHigh = 0x9F;  // no surrogates
  } else if (lead == 0xF0) {
    length = 4, secondLow = 0x90;
  } else if (inRange(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4, secondHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || !inRange(byte(1), secondLow, secondHigh)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!inRange(byte(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return value;
}

void encode(char32_t value, std::string& out) {
  const auto put = [&](unsigned bits) { out.push_back(static_cast<char>(bits)); };
  if (value < 0x80) {
    put(value);
  } else if (value < 0x800) {
    put(0xC0 | (value >> 6)), put(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    put(0xE0 | (value >> 12)), put(0x80 | ((value >> 6) & 0x3F)), put(0x80 | (value & 0x3F));
  } else {
    put(0xF0 | (value >> 18)), put(0x80 | ((value >> 12) & 0x3F));
    put(0x80 | ((value >> 6) & 0x3F)), put(0x80 | (value & 0x3F));
  }
}

std::string referenceLowerCase(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t length = wellFormedLength(text);
    if (length == 0) {
      out.push_back(text[0]);  // a byte of an ill-formed sequence, kept
      text.remove_prefix(1);
      continue;
    }
    const char32_t lowered =
        static_cast<char32_t>(u_tolower(static_cast<UChar32>(decode(text.substr(0, length)))));
    encode(lowered, out);
    text.remove_prefix(length);
  }
  return out;
}

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s for the %zu bytes:", what, input.size());
  for (const char c : input) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string expected = referenceLowerCase(input);
  if (tallyrix::platform::lowerCaseUtf8(input) != expected)
    fail("lower-cased text differs from the reference", input);

  // Appending keeps what the text already held.
  std::string appended = "Prefix\xC3";
  tallyrix::platform::appendLowerCaseUtf8(input, appended);
  if (appended != "Prefix\xC3" + expected) fail("appended text differs", input);

  return 0;
}
