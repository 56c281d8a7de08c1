// SPDX-License-Identifier: MIT
// How an error that ends a piece of work reads to a user, in the window's error box and
// in the report alike.
#pragma once

#include <exception>
#include <string_view>

namespace tallyrix::platform {

// The exception's own message, except that running out of memory reads "Out of memory.":
// the library's text for it, "std::bad_alloc", would tell a user nothing.
std::string_view errorMessageOf(const std::exception& error);

}  // namespace tallyrix::platform
