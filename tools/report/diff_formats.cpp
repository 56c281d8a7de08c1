// SPDX-License-Identifier: MIT
#include "tools/report/diff_formats.h"

#include <array>

#include "stats/escaped_text.h"

namespace tallyrix::report {

namespace {

constexpr std::array<std::string_view, 10> diffColumns = {
    "extension",           "old_count",
    "new_count",           "count_change",
    "old_bytes",           "new_bytes",
    "bytes_change",        "old_allocated_bytes",
    "new_allocated_bytes", "allocated_bytes_change"};

// new - old, signed: "+N", "-N" or "0"; `plus` false leaves the "+" out (for JSON).
std::string change(const stats::ByteTotal& before, const stats::ByteTotal& after, bool plus) {
  if (before == after) return "0";
  const std::string distance = stats::byteDistance(before, after).text();
  if (after < before) return "-" + distance;
  return plus ? "+" + distance : distance;
}

std::string change(std::int64_t before, std::int64_t after, bool plus) {
  const std::int64_t difference = after - before;
  return (difference > 0 && plus ? "+" : "") + std::to_string(difference);
}

// The figures of a row, as texts; bytes empty where either census has none.
std::vector<std::string> rowFigures(const DiffFigures& diff, const stats::KeyChange& key,
                                    bool plus) {
  std::vector<std::string> row = {std::to_string(key.oldCount), std::to_string(key.newCount),
                                  change(key.oldCount, key.newCount, plus)};
  row.resize(9);
  if (diff.withSizes) {
    row[3] = key.oldSizes.apparentBytes.text();
    row[4] = key.newSizes.apparentBytes.text();
    row[5] = change(key.oldSizes.apparentBytes, key.newSizes.apparentBytes, plus);
    row[6] = key.oldSizes.allocatedBytes.text();
    row[7] = key.newSizes.allocatedBytes.text();
    row[8] = change(key.oldSizes.allocatedBytes, key.newSizes.allocatedBytes, plus);
  }
  return row;
}

std::string textRecord(const DiffFigures& diff) {
  std::string out = "files: " + std::to_string(diff.before.files) + " -> " +
                    std::to_string(diff.after.files) + " (" +
                    change(diff.before.files, diff.after.files, true) + ")\n";
  if (diff.withSizes) {
    const auto& before = diff.before.bytes->apparentBytes;
    const auto& after = diff.after.bytes->apparentBytes;
    out += "bytes: " + before.text() + " -> " + after.text() + " (" + change(before, after, true) +
           ")\n";
  }
  for (const stats::KeyChange& key : diff.changes) {
    const std::vector<std::string> row = rowFigures(diff, key, true);
    out += stats::escaped(key.key);
    for (std::size_t i = 0; i < (diff.withSizes ? 6u : 3u); ++i) out += "\t" + row[i];
    out += '\n';
  }
  out += '\n';
  return out;
}

std::string rows(const DiffFigures& diff, char separator, std::string_view lineEnd) {
  std::string out;
  for (std::size_t i = 0; i < diffColumns.size(); ++i) {
    if (i != 0) out += separator;
    out += diffColumns[i];
  }
  out += lineEnd;
  for (const stats::KeyChange& key : diff.changes) {
    out += separator == '\t' ? tsvName(key.key) : csvName(key.key);
    for (const std::string& figure : rowFigures(diff, key, false)) {
      out += separator;
      out += figure;
    }
    out += lineEnd;
  }
  return out;
}

void appendSide(std::string_view name, const DiffSide& side, std::string& out) {
  out += "\"";
  out += name;
  out += "\":{";
  appendJsonNameMember("path", side.path, out);
  out += ',';
  appendJsonNameMember("folder", side.folder, out);
  out += ",\"files\":" + std::to_string(side.files);
  out += ",\"total_bytes\":" + (side.bytes ? side.bytes->apparentBytes.text() : "null");
  out += ",\"total_allocated_bytes\":" + (side.bytes ? side.bytes->allocatedBytes.text() : "null");
  out += '}';
}

std::string jsonRecord(const DiffFigures& diff) {
  std::string out = "{\"schema_version\":1,";
  appendSide("old", diff.before, out);
  out += ',';
  appendSide("new", diff.after, out);
  out += ",\"changes\":[";
  for (std::size_t i = 0; i < diff.changes.size(); ++i) {
    out += i == 0 ? "{" : ",{";
    appendJsonNameMember("extension", diff.changes[i].key, out);
    const std::vector<std::string> row = rowFigures(diff, diff.changes[i], false);
    for (std::size_t k = 0; k < row.size(); ++k) {
      out += ",\"";
      out += diffColumns[k + 1];
      out += "\":";
      out += row[k].empty() ? "null" : row[k];
    }
    out += '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace

std::string diffRecord(ReportFormat format, const DiffFigures& diff) {
  switch (format) {
    case ReportFormat::text:
      return textRecord(diff);
    case ReportFormat::tsv:
      return rows(diff, '\t', "\n");
    case ReportFormat::csv:
      return rows(diff, ',', "\r\n");
    case ReportFormat::json:
      return jsonRecord(diff);
  }
  return {};
}

}  // namespace tallyrix::report
