// SPDX-License-Identifier: MIT
// tallyrix-report --diff OLD NEW: two census records, each a file of one record (or a
// merged census), compared by extension.
#include <cstdio>

#include "platform/text/collation.h"
#include "stats/escaped_text.h"
#include "tools/report/census_record_reader.h"
#include "tools/report/diff_formats.h"
#include "tools/report/interruption.h"
#include "tools/report/record_commands.h"

namespace tallyrix::report {

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "tallyrix-report: cannot compare: %s\n", stats::escaped(why).c_str());
  return 1;
}

// The one whole census in `file`.
stats::CensusRecordFigures censusIn(const std::string& file) {
  std::vector<stats::CensusRecordFigures> records;
  readCensusRecordFile(file, [&](stats::CensusRecordFigures record) {
    if (record.shard.count != 1) {
      throw RecordError(record.where + ": shard " + std::to_string(record.shard.index) + "/" +
                        std::to_string(record.shard.count) +
                        " is part of a census: merge the shards first (--merge)");
    }
    records.push_back(std::move(record));
  });
  if (records.size() != 1) {
    throw RecordError(file + ": holds " + std::to_string(records.size()) +
                      " records where one census is wanted");
  }
  return std::move(records.front());
}

DiffSide sideOf(const stats::CensusRecordFigures& record) {
  DiffSide side{record.path, record.folder, record.files, std::nullopt};
  if (record.withSizes) {
    stats::FileSizes total;
    for (const auto& row : record.keys) total += row.sizes;
    side.bytes = total;
  }
  return side;
}

}  // namespace

int runDiffCommand(const ReportOptions& options, CheckedOutput& out) {
  endAtOnceOnInterrupt();
  stats::CensusRecordFigures before;
  stats::CensusRecordFigures after;
  try {
    before = censusIn(options.paths[0]);
    after = censusIn(options.paths[1]);
  } catch (const RecordError& error) {
    return refuse(error.what());
  }
  const platform::Collation collation = platform::Collation::forUserLocale();
  DiffFigures diff{sideOf(before), sideOf(after), {}, before.withSizes && after.withSizes};
  diff.changes = stats::keyChanges(before.keys, after.keys, diff.withSizes,
                                   [&](std::string_view key) { return collation.sortKey(key); });
  writeWhole(out, diffRecord(options.format, diff));
  out.close();
  return 0;
}

}  // namespace tallyrix::report
