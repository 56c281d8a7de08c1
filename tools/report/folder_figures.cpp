// SPDX-License-Identifier: MIT
#include "tools/report/folder_figures.h"

#include <utility>

#include "stats/pie_slice.h"

namespace tallyrix::report {

SliceFigures sliceFigures(std::string extension, std::int64_t count, std::int64_t total,
                          std::size_t index) {
  stats::PieSlice slice = stats::pieSlice(extension, count, total, index);
  return {std::move(extension), count, std::move(slice.share), std::move(slice.label),
          slice.colour};
}

}  // namespace tallyrix::report
