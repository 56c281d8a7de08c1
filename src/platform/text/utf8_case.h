// SPDX-License-Identifier: MIT
// Lower-casing of UTF-8 text by Unicode simple case mapping, one code point at a time,
// independent of the locale. Bytes that do not form valid UTF-8 are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::platform {

// Whether every byte is below 0x80.
bool isAscii(std::string_view text);

// Appends the lower-cased `text` to `out`.
void appendLowerCaseUtf8(std::string_view text, std::string& out);

std::string lowerCaseUtf8(std::string_view text);

}  // namespace tallyrix::platform
