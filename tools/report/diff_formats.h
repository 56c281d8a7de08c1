// SPDX-License-Identifier: MIT
// The record of --diff in each format: the two censuses' figures, then a row per key with
// its count and bytes in each and the change, in the order of the change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stats/census_diff.h"
#include "tools/report/report_formats.h"

namespace tallyrix::report {

struct DiffSide {
  std::string path;
  std::string folder;
  std::int64_t files = 0;
  std::optional<stats::FileSizes> bytes;  // where the census has sizes
};

struct DiffFigures {
  DiffSide before;
  DiffSide after;
  std::vector<stats::KeyChange> changes;
  bool withSizes = false;  // both censuses have sizes
};

//  text: "files: OLD -> NEW (CHANGE)", with sizes "bytes: OLD -> NEW (CHANGE)", then per key
//        "key<TAB>old<TAB>new<TAB>change", with sizes "<TAB>old bytes<TAB>new bytes<TAB>change",
//        then an empty line; a change is signed ("+3", "-2", "0");
//  tsv, csv: a header line of the columns, then a row per key (names as in the census's);
//  json: {"schema_version":1,"old":{…},"new":{…},"changes":[{…},…]}.
std::string diffRecord(ReportFormat format, const DiffFigures& diff);

}  // namespace tallyrix::report
