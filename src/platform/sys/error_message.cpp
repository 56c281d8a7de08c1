// SPDX-License-Identifier: MIT
#include "platform/sys/error_message.h"

#include <new>

namespace tallyrix::platform {

std::string_view errorMessageOf(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Out of memory.";
  return error.what();
}

}  // namespace tallyrix::platform
