// SPDX-License-Identifier: MIT
#include "stats/summary_texts.h"

namespace tallyrix::stats {

namespace {

// Joins the summary line and the slice labels from fixed Russian pieces, and finds a folder or an
// extension inside text it is given. Both leads serve the function that writes the summary line
// and the one that searches it, so a reworded lead keeps the two in step.
constexpr std::string_view folderLead = " Выбрана папка: ";
constexpr std::string_view fileCountLead = "; всего файлов: ";

}  // namespace

std::string summaryLine(std::string_view folder, std::int64_t fileCount,
                        std::int64_t extensionCount) {
  std::string line(folderLead);
  line.append(folder);
  line.append(fileCountLead);
  line.append(std::to_string(fileCount));
  line.append("; различных расширений: ");
  line.append(std::to_string(extensionCount));
  return line;
}

std::optional<FolderSpan> folderInSummaryLine(std::string_view line) {
  if (!line.starts_with(folderLead)) return std::nullopt;
  const std::size_t end = line.rfind(fileCountLead);
  // An `end` equal to the lead's size is an empty folder name and still gives a span.
  if (end == std::string_view::npos || end < folderLead.size()) return std::nullopt;
  return FolderSpan{folderLead.size(), end};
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
  // Scanning backwards finds the last "." first: "a.tar.gz" gives "gz", while "a.b/c" meets the
  // "/" and gives nothing.
  for (std::size_t at = fullPath.size(); at > 0; --at) {
    const char c = fullPath[at - 1];
    if (c == '.') return fullPath.substr(at);
    if (c == '/') break;
  }
  return {};
}

}  // namespace tallyrix::stats
