// SPDX-License-Identifier: MIT
#include "stats/summary_texts.h"

namespace tallyrix::stats {

std::string summaryLine(std::string_view folder, std::int64_t fileCount,
                        std::int64_t extensionCount) {
  std::string line = " Выбрана папка: ";
  line.append(folder);
  line.append("; всего файлов: ");
  line.append(std::to_string(fileCount));
  line.append("; различных расширений: ");
  line.append(std::to_string(extensionCount));
  return line;
}

std::string sliceLabel(std::string_view key, std::int64_t count, std::string_view shareText) {
  std::string label(key);
  label.append(" - ");
  label.append(std::to_string(count));
  label.append(" шт. - ");
  label.append(shareText);
  label.append(" %");
  return label;
}

std::string_view extensionOf(std::string_view fullPath) {
  for (std::size_t at = fullPath.size(); at > 0; --at) {
    const char c = fullPath[at - 1];
    if (c == '.') return fullPath.substr(at);
    if (c == '/') break;
  }
  return {};
}

}  // namespace tallyrix::stats
