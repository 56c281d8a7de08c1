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

// Which columns the records have: a folder's, or a tree's census (which adds the folders
// not read), or a census with sizes (which adds each key's bytes and the tree's).
enum class ReportColumns { folder, tree, treeWithSizes };

// What comes once before the first folder: the column names of TSV and CSV, else nothing.
std::string reportHeader(ReportFormat format, ReportColumns columns = ReportColumns::folder);

// One folder's record.
//  text: the summary line, "label<TAB>count<TAB>colour" per slice, an empty line, each
//        text escaped as `escaped` does; a tree's census adds "<TAB>bytes<TAB>allocated"
//        to each slice with sizes, then "bytes: A; allocated bytes: B" with sizes and
//        "folders not read: N" before the empty line;
//  tsv:  a row per slice (one with empty slice fields for a folder without files) of
//        folder, files, extensions, extension, count, share, label, colour, each text
//        escaped as `escaped` does, so that no field holds a TAB or a line break; a
//        tree's census adds folders_not_read, and with sizes bytes, allocated_bytes,
//        total_bytes and total_allocated_bytes;
//  csv:  the same rows in RFC 4180: fields quoted where they hold a comma, a quote or a
//        line break, quotes doubled, lines ended by CR LF, names' bytes as they are;
//  json: one object on one line (JSON Lines), see `jsonRecord`.
std::string reportRecord(ReportFormat format, const FolderFigures& figures);

// {"folder":…,"files":N,"extensions":K,"slices":[{"extension":…,"count":N,"share":…,
// "label":…,"colour":N},…]}; a tree's census adds "folders_not_read":N after
// "extensions", and with sizes "bytes" and "allocated_bytes" there and in each slice,
// exact integers however large (a reader that keeps numbers as doubles rounds those past
// 2^53). A name is a JSON string of its UTF-8; where its bytes are not all valid UTF-8,
// each ill-formed part is U+FFFD in the string and the exact bytes follow in base64
// (RFC 4648) under the name with "_bytes" added ("folder_bytes", "extension_bytes",
// "label_bytes"), so that a script can have the name back unchanged.
std::string jsonRecord(const FolderFigures& figures);

}  // namespace tallyrix::report
