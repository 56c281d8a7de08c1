// The escape tallyrix-report writes text in where a byte could break a line or a field.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::report {

// "\\" for a backslash, "\n", "\t", and "\xhh" for any other byte below 0x20 and for
// 0x7f; every other byte as it is.
std::string escaped(std::string_view text);

}  // namespace tallyrix::report
