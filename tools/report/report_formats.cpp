// SPDX-License-Identifier: MIT
#include "tools/report/report_formats.h"

#include <unicode/utf8.h>

#include <array>
#include <vector>

#include "stats/escaped_text.h"
#include "stats/summary_texts.h"

namespace tallyrix::report {

namespace {

// The columns of the schema, record's first, then slice's (see the header).
constexpr std::array<std::string_view, 15> schemaColumns = {
    "schema_version", "path",
    "folder",         "files",
    "extensions",     "folders_not_read",
    "total_bytes",    "total_allocated_bytes",
    "extension",      "count",
    "share",          "label",
    "colour",         "bytes",
    "allocated_bytes"};
// The layout before the schema, kept for --chain.
constexpr std::array<std::string_view, 8> chainColumns = {
    "folder", "files", "extensions", "extension", "count", "share", "label", "colour"};

// A field: its text, and whether it is a name (text of the file system, to be escaped)
// rather than a figure.
struct Field {
  std::string text;
  bool name = false;
};
using Fields = std::vector<Field>;

Field figure(std::int64_t value) { return {std::to_string(value)}; }
Field figure(const stats::ByteTotal& value) { return {value.text()}; }

// A row's fields, the slice's left empty for a folder without files.
Fields schemaFields(const FolderFigures& figures, const SliceFigures* slice) {
  Fields fields = {figure(std::int64_t{reportSchemaVersion}),
                   {figures.path, true},
                   {figures.folder, true},
                   figure(figures.files),
                   figure(figures.extensions)};
  fields.resize(schemaColumns.size());
  if (figures.tree) {
    fields[5] = figure(figures.tree->foldersNotRead);
    if (figures.tree->bytes) {
      fields[6] = figure(figures.tree->bytes->apparent);
      if (figures.tree->bytes->allocatedKnown) fields[7] = figure(figures.tree->bytes->allocated);
    }
  }
  if (slice != nullptr) {
    fields[8] = {slice->extension, true};
    fields[9] = figure(slice->count);
    fields[10] = {slice->share, true};
    fields[11] = {slice->label, true};
    fields[12] = figure(std::int64_t{slice->colour});
    if (slice->bytes) {
      fields[13] = figure(slice->bytes->apparent);
      if (slice->bytes->allocatedKnown) fields[14] = figure(slice->bytes->allocated);
    }
  }
  return fields;
}

Fields chainFields(const FolderFigures& figures, const SliceFigures* slice) {
  Fields fields = {{figures.folder, true}, figure(figures.files), figure(figures.extensions)};
  fields.resize(chainColumns.size());
  if (slice != nullptr) {
    fields[3] = {slice->extension, true};
    fields[4] = figure(slice->count);
    fields[5] = {slice->share, true};
    fields[6] = {slice->label, true};
    fields[7] = figure(std::int64_t{slice->colour});
  }
  return fields;
}

template <typename WriteRow>
std::string eachRow(const FolderFigures& figures, RecordLayout layout, WriteRow writeRow) {
  const auto fields = layout == RecordLayout::schema ? schemaFields : chainFields;
  std::string out;
  if (figures.slices.empty()) writeRow(out, fields(figures, nullptr));
  for (const SliceFigures& slice : figures.slices) writeRow(out, fields(figures, &slice));
  return out;
}

// `text` as valid UTF-8: a backslash as "\\", each byte of an ill-formed part as "\xhh";
// with `controls`, also a line break, a TAB and every other control byte escaped as
// `escaped` does.
std::string wellFormed(std::string_view text, bool controls) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto hexByte = [&](unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xf];
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      for (std::int32_t k = start; k < i; ++k) hexByte(bytes[k]);
    } else if (c == '\\') {
      out += "\\\\";
    } else if (controls && c == '\n') {
      out += "\\n";
    } else if (controls && c == '\t') {
      out += "\\t";
    } else if (controls && (c < 0x20 || c == 0x7f)) {
      hexByte(static_cast<unsigned char>(c));
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::string tsvField(const Field& field, RecordLayout layout) {
  if (!field.name) return field.text;
  return layout == RecordLayout::schema ? wellFormed(field.text, true) : stats::escaped(field.text);
}

std::string csvField(const Field& field, RecordLayout layout) {
  const std::string text =
      field.name && layout == RecordLayout::schema ? wellFormed(field.text, false) : field.text;
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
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
      if (slice.bytes->allocatedKnown) {
        out += '\t';
        out += slice.bytes->allocated.text();
      }
    }
    out += '\n';
  }
  if (figures.tree) {
    if (figures.tree->bytes) {
      out += "bytes: " + figures.tree->bytes->apparent.text();
      if (figures.tree->bytes->allocatedKnown) {
        out += "; allocated bytes: " + figures.tree->bytes->allocated.text();
      }
      out += '\n';
    }
    out += "folders not read: " + std::to_string(figures.tree->foldersNotRead) + "\n";
  }
  out += '\n';
  return out;
}

std::string tsvRecord(const FolderFigures& figures, RecordLayout layout) {
  return eachRow(figures, layout, [layout](std::string& out, const Fields& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += '\t';
      out += tsvField(fields[i], layout);
    }
    out += '\n';
  });
}

std::string csvRecord(const FolderFigures& figures, RecordLayout layout) {
  return eachRow(figures, layout, [layout](std::string& out, const Fields& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += ',';
      out += csvField(fields[i], layout);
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

std::string reportHeader(ReportFormat format, RecordLayout layout) {
  if (format != ReportFormat::tsv && format != ReportFormat::csv) return {};
  const char separator = format == ReportFormat::tsv ? '\t' : ',';
  std::string header;
  const auto add = [&](std::string_view column) {
    if (!header.empty()) header += separator;
    header += column;
  };
  if (layout == RecordLayout::schema) {
    for (const std::string_view column : schemaColumns) add(column);
  } else {
    for (const std::string_view column : chainColumns) add(column);
  }
  header += format == ReportFormat::tsv ? "\n" : "\r\n";
  return header;
}

std::string jsonRecord(const FolderFigures& figures, RecordLayout layout) {
  const bool schema = layout == RecordLayout::schema;
  // A figure the record does not have is null in the schema and left out in the chain's.
  // Byte counts may pass 2^64: each is written as its exact decimal.
  const auto add = [&](std::string& out, std::string_view key, const stats::ByteTotal* value) {
    if (value == nullptr && !schema) return;
    out += ",\"";
    out += key;
    out += "\":";
    out += value != nullptr ? value->text() : "null";
  };
  std::string out = "{";
  if (schema) {
    out += "\"schema_version\":" + std::to_string(reportSchemaVersion) + ",";
    appendJsonName("path", figures.path, out);
    out += ',';
  }
  appendJsonName("folder", figures.folder, out);
  out += ",\"files\":" + std::to_string(figures.files);
  out += ",\"extensions\":" + std::to_string(figures.extensions);
  const TreeFigures* tree = figures.tree ? &*figures.tree : nullptr;
  const ByteFigures* treeBytes = tree != nullptr && tree->bytes ? &*tree->bytes : nullptr;
  const stats::ByteTotal foldersNotRead{
      tree != nullptr ? static_cast<std::uint64_t>(tree->foldersNotRead) : 0};
  add(out, "folders_not_read", tree != nullptr ? &foldersNotRead : nullptr);
  add(out, "total_bytes", treeBytes != nullptr ? &treeBytes->apparent : nullptr);
  add(out, "total_allocated_bytes",
      treeBytes != nullptr && treeBytes->allocatedKnown ? &treeBytes->allocated : nullptr);
  out += ",\"slices\":[";
  for (std::size_t i = 0; i < figures.slices.size(); ++i) {
    const SliceFigures& slice = figures.slices[i];
    out += i == 0 ? "{" : ",{";
    if (slice.rest) {
      out += "\"extension\":null";
    } else {
      appendJsonName("extension", slice.extension, out);
    }
    out += ",\"count\":" + std::to_string(slice.count);
    out += ",";
    appendJsonName("share", slice.share, out);
    out += ",";
    appendJsonName("label", slice.label, out);
    out += ",\"colour\":" + std::to_string(slice.colour);
    add(out, "bytes", slice.bytes ? &slice.bytes->apparent : nullptr);
    add(out, "allocated_bytes",
        slice.bytes && slice.bytes->allocatedKnown ? &slice.bytes->allocated : nullptr);
    out += '}';
  }
  out += "]}\n";
  return out;
}

std::string tsvName(std::string_view name) {
  return tsvField({std::string(name), true}, RecordLayout::schema);
}

std::string csvName(std::string_view name) {
  return csvField({std::string(name), true}, RecordLayout::schema);
}

void appendJsonNameMember(std::string_view key, std::string_view name, std::string& out) {
  appendJsonName(key, name, out);
}

std::string reportRecord(ReportFormat format, const FolderFigures& figures, RecordLayout layout) {
  switch (format) {
    case ReportFormat::text:
      return textRecord(figures);
    case ReportFormat::tsv:
      return tsvRecord(figures, layout);
    case ReportFormat::csv:
      return csvRecord(figures, layout);
    case ReportFormat::json:
      return jsonRecord(figures, layout);
  }
  return {};
}

}  // namespace tallyrix::report
