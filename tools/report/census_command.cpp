#include "tools/report/census_command.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "stats/summary_texts.h"
#include "tools/report/census_progress.h"
#include "tools/report/interruption.h"

namespace tallyrix::report {

std::string censusBlock(const CensusFigures& figures, bool withSizes) {
  std::string block = escaped(stats::summaryLine(figures.folder, figures.entryCount,
                                                 static_cast<std::int64_t>(figures.keys.size())));
  block += '\n';
  for (std::size_t i = 0; i < figures.slices.size(); ++i) {
    const Slice& slice = figures.slices[i];
    block += escaped(slice.label);
    block += '\t';
    block += std::to_string(figures.keys[i].count);
    block += '\t';
    block += std::to_string(slice.colour);
    if (withSizes) {
      block += '\t';
      block += std::to_string(figures.keys[i].sizes.apparentBytes);
      block += '\t';
      block += std::to_string(figures.keys[i].sizes.allocatedBytes);
    }
    block += '\n';
  }
  if (withSizes) {
    block += "bytes: " + std::to_string(figures.totalSizes.apparentBytes) +
             "; allocated: " + std::to_string(figures.totalSizes.allocatedBytes) + "\n";
  }
  block += "folders not read: " + std::to_string(figures.foldersNotRead) + "\n\n";
  return block;
}

int runCensusCommand(const CensusCommand& command) {
  endAtOnceOnInterrupt();
  const platform::Collation collation = platform::Collation::forUserLocale();
  std::vector<std::string> paths = command.paths;
  if (paths.empty()) paths.emplace_back(".");
  bool anyProblem = false;
  bool written = true;
  for (const std::string& path : paths) {
    try {
      CensusFigures figures;
      {
        CensusProgressLine progress;
        const platform::CensusProblem problem = [&](const std::string& where, int error) {
          anyProblem = true;
          progress.printAbove("tallyrix-report: cannot read " + escaped(where) + ": " +
                              std::strerror(error) + "\n");
        };
        figures = takeCensus(path, command.request, collation, problem, progress.figures());
      }
      written = writeWhole(censusBlock(figures, command.request.walk.withStatus)) && written;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "tallyrix-report: %s\n", escaped(error.what()).c_str());
      anyProblem = true;
    }
  }
  return written && !anyProblem ? 0 : 1;
}

}  // namespace tallyrix::report
