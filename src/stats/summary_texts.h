// SPDX-License-Identifier: MIT
// The texts the user reads: the summary line above the pie and each slice's label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrix::stats {

// " Выбрана папка: F; всего файлов: N; различных расширений: K"
std::string summaryLine(std::string_view folder, std::int64_t fileCount,
                        std::int64_t extensionCount);

// Where the folder stands in a line that summaryLine made: the bytes [begin, end). A
// folder's name may hold anything, the counts after it only digits, so the folder ends
// at the last "; всего файлов: ".
struct FolderSpan {
  std::size_t begin;
  std::size_t end;
};
std::optional<FolderSpan> folderInSummaryLine(std::string_view line);

// "txt - 5 шт. - 33.33 %"
std::string sliceLabel(std::string_view key, std::int64_t count, std::string_view shareText);

// The key a file counts under: the text after the last "." of its name (the part after
// the last "/"), not yet lower-cased; empty where the name has no "." or ends in one.
std::string_view extensionOf(std::string_view fullPath);

}  // namespace tallyrix::stats
