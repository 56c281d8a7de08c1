// SPDX-License-Identifier: MIT
// The formats tallyrix-report writes a folder's figures in: the window's own text, and
// TSV, CSV and JSON Lines for scripts. Each returns bytes ready to write; none fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/report/folder_figures.h"

namespace tallyrix::report {

enum class ReportFormat { text, tsv, csv, json };

// "text", "tsv", "csv" or "json"; nothing for any other name.
std::optional<ReportFormat> reportFormatNamed(std::string_view name);

// How the records of TSV, CSV and JSON are laid out: the versioned schema, or the
// layout the report had before it, kept byte for byte for --chain (eight columns
// without schema_version and path, names' bytes as they are in CSV). Text is the same
// in both.
enum class RecordLayout { schema, chain };

// The version the schema's records carry in schema_version.
inline constexpr int reportSchemaVersion = 1;

// The schema's fields, in the order of the TSV and CSV columns and of the JSON keys. The
// record's come first: schema_version, path (the PATH as given, empty where none was),
// folder (as the summary line names it), files, extensions, folders_not_read (a census),
// total_bytes, total_allocated_bytes (a census with sizes); then the slice's: extension,
// count, share, label, colour, bytes, allocated_bytes (a census with sizes). A field that
// does not apply is empty in TSV and CSV and null in JSON, so every record has them all.

// What comes once before the first folder: the column names of TSV and CSV, else nothing.
std::string reportHeader(ReportFormat format, RecordLayout layout = RecordLayout::schema);

// One folder's record.
//  text: the summary line, "label<TAB>count<TAB>colour" per slice, an empty line, each
//        text escaped as `escaped` does; a tree's census adds "<TAB>bytes<TAB>allocated"
//        to each slice with sizes, then "bytes: A; allocated bytes: B" with sizes and
//        "folders not read: N" before the empty line;
//  tsv:  a row per slice (one with empty slice fields for a folder without files), each
//        text escaped as `escaped` does, so that no field holds a TAB or a line break,
//        and each byte that is not part of valid UTF-8 written as "\xhh";
//  csv:  the same rows in RFC 4180: fields quoted where they hold a comma, a quote or a
//        line break, quotes doubled, lines ended by CR LF; a backslash written "\\" and
//        each byte that is not part of valid UTF-8 as "\xhh", so that the file is UTF-8;
//  json: one object on one line (JSON Lines), see `jsonRecord`.
std::string reportRecord(ReportFormat format, const FolderFigures& figures,
                         RecordLayout layout = RecordLayout::schema);

// {"schema_version":1,"path":…,"folder":…,"files":N,…,"slices":[{"extension":…,…},…]}
// with the schema's fields; byte counts are exact integers however large (a reader that
// keeps numbers as doubles rounds those past 2^53). A name is a JSON string of its UTF-8;
// where its bytes are not all valid UTF-8, each ill-formed part is U+FFFD in the string
// and the exact bytes follow in base64 (RFC 4648) under the name with "_bytes" added
// ("path_bytes", "folder_bytes", "extension_bytes", "label_bytes"), so that a script can
// have the name back unchanged.
std::string jsonRecord(const FolderFigures& figures, RecordLayout layout = RecordLayout::schema);

// A name as a field of each format holds it, for other records to write names alike:
// escaped as TSV's are; as CSV's are, quoted where needed; as a JSON member "key":"…"
// (with "key_bytes" after it where the name is not valid UTF-8).
std::string tsvName(std::string_view name);
std::string csvName(std::string_view name);
void appendJsonNameMember(std::string_view key, std::string_view name, std::string& out);

}  // namespace tallyrix::report
