// SPDX-License-Identifier: MIT
// The About box's text, kept in one place so that a packager changes the notice, the
// terms and the addresses once.
#pragma once

#include <array>
#include <string>

#include "ui/program_version.h"

namespace tallyrix::ui {

inline constexpr const char* aboutCaption = "О программе";

inline constexpr std::array<const char*, 10> aboutLines = {
    aboutVersionLine,
    "",
    "Copyright (C) 2003 авторы Tallyrix.",
    "Все права принадлежат авторам Tallyrix.",
    "",
    "Программа распространяется свободно и бесплатно.",
    "Разрешается использовать и копировать её без изменений.",
    "",
    "https://tallyrix.example.org/",
    "tallyrix@example.org",
};

// The lines joined by CR LF, with no break after the last.
inline std::string aboutText() {
  std::string text;
  for (std::size_t i = 0; i < aboutLines.size(); ++i) {
    if (i != 0) text += "\r\n";
    text += aboutLines[i];
  }
  return text;
}

}  // namespace tallyrix::ui
