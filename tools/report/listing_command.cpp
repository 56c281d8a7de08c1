// SPDX-License-Identifier: MIT
// tallyrix-report --files0-from=FILE and --from=s3-inventory:MANIFEST: a listing tallied
// and printed as a census record, whose path is the listing as given.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/text/collation.h"
#include "platform/text/utf8_lower_casing.h"
#include "platform/threads/workers.h"
#include "stats/escaped_text.h"
#include "tools/report/census_figures.h"
#include "tools/report/files0_listing.h"
#include "tools/report/interruption.h"
#include "tools/report/record_commands.h"
#include "tools/report/s3_inventory.h"

namespace tallyrix::report {

namespace {

void complain(const std::string& message) {
  std::fprintf(stderr, "tallyrix-report: %s\n", stats::escaped(message).c_str());
}

}  // namespace

int runListingCommand(const ReportOptions& options, CheckedOutput& out) {
  endAtOnceOnInterrupt();
  bool anyProblem = false;
  CensusKeys census;
  std::string path;
  try {
    if (options.files0From) {
      path = *options.files0From;
      const bool standardInput = path == "-";
      const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        complain("cannot read " + path + ": " + std::strerror(errno));
        return 1;
      }
      stats::CensusTally tally{platform::utf8LowerCasing()};
      try {
        tallyFiles0(fd, options.sizes, platform::workers::cores(), tally,
                    [&](const std::string& where, int error) {
                      anyProblem = true;
                      complain("cannot read " + where + ": " + std::strerror(error));
                    });
      } catch (const ListingError& error) {
        if (!standardInput) close(fd);
        complain("cannot read " + path + ": " + error.what());
        return 1;
      }
      if (!standardInput) close(fd);
      census = {path, tally.entryCount(), 0, options.sizes, tally.figuresByKey()};
    } else {
      path = "s3-inventory:" + *options.s3Inventory;
      InventoryTally inventory =
          tallyS3Inventory(*options.s3Inventory, [&](const std::string& message) {
            anyProblem = true;
            complain(message);
          });
      census = {inventory.bucket.empty() ? *options.s3Inventory : "s3://" + inventory.bucket,
                inventory.tally.entryCount(),
                0,
                inventory.withSizes,
                inventory.tally.figuresByKey(),
                false};
    }
  } catch (const InventoryError& error) {
    complain(error.what());
    return 1;
  }
  if (options.sort == stats::KeyOrder::bytes && !census.withSizes) {
    complain("--sort=bytes needs sizes, and the inventory has no Size column");
    return 1;
  }
  const platform::Collation collation = platform::Collation::forUserLocale();
  FolderFigures figures = censusFigures(std::move(census), {options.sort, options.top}, collation);
  figures.path = path;
  writeWhole(out, reportHeader(options.format));
  writeWhole(out, reportRecord(options.format, figures));
  out.close();
  return anyProblem ? 1 : 0;
}

}  // namespace tallyrix::report
