// SPDX-License-Identifier: MIT
// Bytes as Qt shows them: names and texts are UTF-8 where they are text at all, and an
// ill-formed byte shows as U+FFFD while the bytes themselves are kept where they came from.
#pragma once

#include <QString>
#include <string_view>

namespace tallyrix::platform {

inline QString qStringFromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace tallyrix::platform
