#include "tools/report/report_formats.h"

#include <unicode/utf8.h>

#include <array>

#include "stats/escaped_text.h"
#include "stats/summary_texts.h"

namespace tallyrix::report {

namespace {

constexpr std::array<std::string_view, 8> columns = {"folder", "files", "extensions", "extension",
                                                     "count",  "share", "label",      "colour"};

// A row's fields, the slice's left empty for a folder without files.
std::array<std::string, 8> rowFields(const FolderFigures& figures, const SliceFigures* slice) {
  std::array<std::string, 8> fields = {figures.folder, std::to_string(figures.files),
                                       std::to_string(figures.extensions)};
  if (slice != nullptr) {
    fields[3] = slice->extension;
    fields[4] = std::to_string(slice->count);
    fields[5] = slice->share;
    fields[6] = slice->label;
    fields[7] = std::to_string(slice->colour);
  }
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
    out += '\n';
  }
  out += '\n';
  return out;
}

std::string tsvRecord(const FolderFigures& figures) {
  return eachRow(figures, [](std::string& out, const std::array<std::string, 8>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += '\t';
      out += stats::escaped(fields[i]);
    }
    out += '\n';
  });
}

std::string csvRecord(const FolderFigures& figures) {
  return eachRow(figures, [](std::string& out, const std::array<std::string, 8>& fields) {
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

std::string reportHeader(ReportFormat format) {
  if (format != ReportFormat::tsv && format != ReportFormat::csv) return {};
  const char separator = format == ReportFormat::tsv ? '\t' : ',';
  std::string header;
  for (const std::string_view column : columns) {
    if (!header.empty()) header += separator;
    header += column;
  }
  header += format == ReportFormat::tsv ? "\n" : "\r\n";
  return header;
}

std::string jsonRecord(const FolderFigures& figures) {
  std::string out = "{";
  appendJsonName("folder", figures.folder, out);
  out += ",\"files\":" + std::to_string(figures.files);
  out += ",\"extensions\":" + std::to_string(figures.extensions);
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
