// SPDX-License-Identifier: MIT
#include "tools/report/census_command.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/sys/error_message.h"
#include "stats/escaped_text.h"
#include "tools/report/census_progress.h"
#include "tools/report/interruption.h"

namespace tallyrix::report {

int runCensusCommand(const CensusCommand& command, CheckedOutput& out) {
  endAtOnceOnInterrupt();
  const platform::Collation collation = platform::Collation::forUserLocale();
  const bool currentDirectory = command.paths.empty();
  std::vector<std::string> paths = command.paths;
  if (currentDirectory) paths.emplace_back(".");
  bool anyProblem = false;
  writeWhole(out, reportHeader(command.format));
  for (const std::string& path : paths) {
    try {
      FolderFigures figures;
      {
        CensusProgressLine progress(command.progress);
        const platform::CensusProblem problem = [&](const std::string& where, int error) {
          anyProblem = true;
          progress.printAbove("tallyrix-report: cannot read " + stats::escaped(where) + ": " +
                              std::strerror(error) + "\n");
        };
        figures = takeCensus(path, command.request, collation, problem, progress.figures());
      }
      if (!currentDirectory) figures.path = path;
      writeWhole(out, reportRecord(command.format, figures));
    } catch (const OutputFailed&) {
      throw;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "tallyrix-report: %s\n",
                   stats::escaped(platform::errorMessageOf(error)).c_str());
      anyProblem = true;
    }
  }
  out.close();
  return anyProblem ? 1 : 0;
}

}  // namespace tallyrix::report
