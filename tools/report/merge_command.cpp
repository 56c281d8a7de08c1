// SPDX-License-Identifier: MIT
// tallyrix-report --merge FILE ...: every record is read and checked before anything is
// printed, so that a merge either prints the whole census or nothing.
#include <cstdio>

#include "platform/text/collation.h"
#include "stats/escaped_text.h"
#include "tools/report/census_figures.h"
#include "tools/report/census_record_reader.h"
#include "tools/report/interruption.h"
#include "tools/report/record_commands.h"

namespace tallyrix::report {

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "tallyrix-report: cannot merge: %s\n", stats::escaped(why).c_str());
  return 1;
}

}  // namespace

int runMergeCommand(const ReportOptions& options, CheckedOutput& out) {
  endAtOnceOnInterrupt();
  stats::CensusMerge merge;
  try {
    for (const std::string& file : options.paths) {
      readCensusRecordFile(file, [&](stats::CensusRecordFigures record) {
        if (const auto why = merge.add(std::move(record))) throw RecordError(*why);
      });
    }
  } catch (const RecordError& error) {
    return refuse(error.what());
  }
  stats::CensusMerge::Result merged = merge.finish();
  if (merged.refusal) return refuse(*merged.refusal);
  if (merged.censuses.empty()) return refuse("the files hold no records");
  if (options.sort == stats::KeyOrder::bytes) {
    for (const stats::MergedCensus& census : merged.censuses) {
      if (!census.withSizes) return refuse("--sort=bytes needs records taken with --sizes");
    }
  }

  const platform::Collation collation = platform::Collation::forUserLocale();
  writeWhole(out, reportHeader(options.format));
  for (stats::MergedCensus& census : merged.censuses) {
    FolderFigures figures =
        censusFigures({std::move(census.folder), census.files, census.foldersNotRead,
                       census.withSizes, std::move(census.keys)},
                      {options.sort, options.top}, collation);
    figures.path = std::move(census.path);
    writeWhole(out, reportRecord(options.format, figures));
  }
  out.close();
  return 0;
}

}  // namespace tallyrix::report
