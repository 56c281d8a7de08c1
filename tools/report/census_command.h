// tallyrix-report --recursive: a census of each PATH's tree, one block per PATH.
#pragma once

#include <string>
#include <vector>

#include "tools/report/census_report.h"

namespace tallyrix::report {

struct CensusCommand {
  CensusRequest request;
  std::vector<std::string> paths;  // the current directory where empty
};

// Runs the census of each path and prints its block; problems go to standard error as
// "tallyrix-report: cannot read PATH: REASON". The exit status: 1 where anything could
// not be read or printed, else 0.
int runCensusCommand(const CensusCommand& command);

// The block of one census: the summary line over the whole tree, a line per key (label,
// count, colour, and with sizes the apparent and allocated bytes), the sizes in total
// where asked, the number of folders not read, and an empty line.
std::string censusBlock(const CensusFigures& figures, bool withSizes);

}  // namespace tallyrix::report
