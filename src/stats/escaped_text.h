// SPDX-License-Identifier: MIT
// Text written one line or one field at a time, each byte that could break a line or a
// field written as an escape: for the reports and for copied tables.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::stats {

// "\\" for a backslash, "\n", "\t", and "\xhh" for any other byte below 0x20 and for
// 0x7f; every other byte as it is.
std::string escaped(std::string_view text);

}  // namespace tallyrix::stats
