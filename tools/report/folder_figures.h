// What one refresh shows of a folder, as figures rather than screen text: what every
// report format writes, whether one folder was asked for or a whole tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/ports/pie_series_operations.h"

namespace tallyrix::report {

struct SliceFigures {
  std::string extension;  // the lower-case key; empty for names without one
  std::int32_t count;
  std::string share;  // the share as the label shows it: "33.33"
  std::string label;  // "txt - 1 шт. - 33.33 %"
  stats::SliceColour colour;
};

struct FolderFigures {
  std::string folder;  // as the summary line names it
  std::int64_t files;
  std::int64_t extensions;
  std::vector<SliceFigures> slices;  // in the pie's order
};

}  // namespace tallyrix::report
