// SPDX-License-Identifier: MIT
// The summary line as the window's strip shows it, for the window's tests.
#pragma once

#include <string>

namespace tallyrix::ui {

// The folder isolated (U+2068 ... U+2069), as every name on screen is.
inline std::string summaryOf(const std::string& folder, int files, int extensions) {
  return " Выбрана папка: \u2068" + folder + "\u2069; всего файлов: " + std::to_string(files) +
         "; различных расширений: " + std::to_string(extensions);
}

}  // namespace tallyrix::ui
