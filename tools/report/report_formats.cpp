// SPDX-License-Identifier: MIT
#include "tools/report/report_formats.h"

#include <unicode/utf8.h>

#include <array>
#include <vector>

#include "stats/escaped_text.h"
#include "stats/summary_texts.h"

namespace tallyrix::report {

namespace {

constexpr std::array<std::string_view, 8> folderColumns = {
    "folder", "files", "extensions", "extension", "count", "share", "label", "colour"};
// A tree's census adds its own columns after the folder's, so that a script reads both.
constexpr std::string_view treeColumn = "folders_not_read";
constexpr std::array<std::string_view, 4> sizeColumns = {"bytes", "allocated_bytes", "total_bytes",
                                                         "total_allocated_bytes"};

using Fields = std::vector<std::string>;

// A row's fields, the slice's left empty for a folder without files.
Fields rowFields(const FolderFigures& figures, const SliceFigures* slice) {
  Fields fields = {figures.folder, std::to_string(figures.files),
                   std::to_string(figures.extensions)};
  fields.resize(folderColumns.size());
  if (slice != nullptr) {
    fields[3] = slice->extension;
    fields[4] = std::to_string(slice->count);
    fields[5] = slice->share;
    fields[6] = slice->label;
    fields[7] = std::to_string(slice->colour);
  }
  if (!figures.tree) return fields;
  fields.push_back(std::to_string(figures.tree->foldersNotRead));
  if (!figures.tree->bytes) return fields;
  const ByteFigures sliceBytes = slice != nullptr && slice->bytes ? *slice->bytes : ByteFigures{};
  fields.push_back(slice != nullptr ? sliceBytes.apparent.text() : "");
  fields.push_back(slice != nullptr ? sliceBytes.allocated.text() : "");
  fields.push_back(figures.tree->bytes->apparent.text());
  fields.push_back(figures.tree->bytes->allocated.text());
  return fields;
}

template <typename WriteRow>
std::string eachRow(const FolderFigures& figures, WriteRow writeRow) {
  std::string out;
  if (figures.slices.empty()) writeRow(out, rowFields(figures, nullptr));
  for (const SliceFigures& slice : figures.slices) writeRow(out, rowFields(figures, &slice));
  return out;
}

std::string csvField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string textRecord(const FolderFigures& figures) {
  std::string out =
      stats::escaped(stats::summaryLine(figures.folder, figures.files, figures.extensions));
  out += '\n';
  for (const SliceFigures& slice : figures.slices) {
    out += stats::escaped(slice.label);
    out += '\t';
    out += std::to_string(slice.count);
    out += '\t';
    out += std::to_string(slice.colour);
    if (slice.bytes) {
      out += '\t';
      out += slice.bytes->apparent.text();
      out += '\t';
      out += slice.bytes->allocated.text();
    }
    out += '\n';
  }
  if (figures.tree) {
    if (figures.tree->bytes) {
      out += "bytes: " + figures.tree->bytes->apparent.text() +
             "; allocated bytes: " + figures.tree->bytes->allocated.text() + "\n";
    }
    out += "folders not read: " + std::to_string(figures.tree->foldersNotRead) + "\n";
  }
  out += '\n';
  return out;
}

std::string tsvRecord(const FolderFigures& figures) {
  return eachRow(figures, [](std::string& out, const Fields& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += '\t';
      out += stats::escaped(fields[i]);
    }
    out += '\n';
  });
}

std::string csvRecord(const FolderFigures& figures) {
  return eachRow(figures, [](std::string& out, const Fields& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += ',';
      out += csvField(fields[i]);
    }
    out += "\r\n";
  });
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? digits[(group >> (18 - 6 * k)) & 0x3f] : '=';
    }
  }
  return out;
}

// Appends `text` as the body of a JSON string; returns false where some of its bytes
// were not valid UTF-8 and were written as U+FFFD.
bool appendJsonString(std::string_view text, std::string& out) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  bool valid = true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      valid = false;
      out += "\xef\xbf\xbd";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += hexDigits[c >> 4];
      out += hexDigits[c & 0xf];
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return valid;
}

void appendJsonName(std::string_view key, std::string_view name, std::string& out) {
  out += '"';
  out += key;
  out += "\":\"";
  const bool valid = appendJsonString(name, out);
  out += '"';
  if (!valid) {
    out += ",\"";
    out += key;
    out += "_bytes\":\"";
    out += base64(name);
    out += '"';
  }
}

}  // namespace

std::optional<ReportFormat> reportFormatNamed(std::string_view name) {
  if (name == "text") return ReportFormat::text;
  if (name == "tsv") return ReportFormat::tsv;
  if (name == "csv") return ReportFormat::csv;
  if (name == "json") return ReportFormat::json;
  return std::nullopt;
}

std::string reportHeader(ReportFormat format, ReportColumns columns) {
  if (format != ReportFormat::tsv && format != ReportFormat::csv) return {};
  const char separator = format == ReportFormat::tsv ? '\t' : ',';
  std::string header;
  const auto add = [&](std::string_view column) {
    if (!header.empty()) header += separator;
    header += column;
  };
  for (const std::string_view column : folderColumns) add(column);
  if (columns != ReportColumns::folder) add(treeColumn);
  if (columns == ReportColumns::treeWithSizes) {
    for (const std::string_view column : sizeColumns) add(column);
  }
  header += format == ReportFormat::tsv ? "\n" : "\r\n";
  return header;
}

std::string jsonRecord(const FolderFigures& figures) {
  std::string out = "{";
  appendJsonName("folder", figures.folder, out);
  out += ",\"files\":" + std::to_string(figures.files);
  out += ",\"extensions\":" + std::to_string(figures.extensions);
  if (figures.tree) {
    out += ",\"folders_not_read\":" + std::to_string(figures.tree->foldersNotRead);
    if (figures.tree->bytes) {
      out += ",\"bytes\":" + figures.tree->bytes->apparent.text();
      out += ",\"allocated_bytes\":" + figures.tree->bytes->allocated.text();
    }
  }
  out += ",\"slices\":[";
  for (std::size_t i = 0; i < figures.slices.size(); ++i) {
    const SliceFigures& slice = figures.slices[i];
    out += i == 0 ? "{" : ",{";
    appendJsonName("extension", slice.extension, out);
    out += ",\"count\":" + std::to_string(slice.count);
    out += ",";
    appendJsonName("share", slice.share, out);
    out += ",";
    appendJsonName("label", slice.label, out);
    out += ",\"colour\":" + std::to_string(slice.colour);
    if (slice.bytes) {
      out += ",\"bytes\":" + slice.bytes->apparent.text();
      out += ",\"allocated_bytes\":" + slice.bytes->allocated.text();
    }
    out += '}';
  }
  out += "]}\n";
  return out;
}

std::string reportRecord(ReportFormat format, const FolderFigures& figures) {
  switch (format) {
    case ReportFormat::text:
      return textRecord(figures);
    case ReportFormat::tsv:
      return tsvRecord(figures);
    case ReportFormat::csv:
      return csvRecord(figures);
    case ReportFormat::json:
      return jsonRecord(figures);
  }
  return {};
}

}  // namespace tallyrix::report
