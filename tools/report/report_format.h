// How tallyrix-report writes what the window would show: one block per refresh, every
// byte that could break a line or a field written as an escape.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stats/ports/pie_series_operations.h"

namespace tallyrix::report {

// "\\" for a backslash, "\n", "\t", and "\xhh" for any other byte below 0x20 and for
// 0x7f; every other byte as it is.
std::string escaped(std::string_view text);

struct Slice {
  double value;
  std::string label;
  stats::SliceColour colour;
};

// The summary line, then "label<TAB>value<TAB>colour" per slice, then an empty line.
std::string reportBlock(std::string_view summaryLine, const std::vector<Slice>& slices);

}  // namespace tallyrix::report
