// SPDX-License-Identifier: MIT
// What one refresh shows of a folder, as figures rather than screen text: what every
// report format writes, whether one folder was asked for or a whole tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/byte_total.h"
#include "stats/ports/pie_series_operations.h"

namespace tallyrix::report {

// Bytes that files take: their lengths, and the blocks allocated for them, summed exactly.
struct ByteFigures {
  stats::ByteTotal apparent;
  stats::ByteTotal allocated;
  bool allocatedKnown = true;  // false for a listing of an object store, which has no blocks
};

struct SliceFigures {
  std::string extension;  // the lower-case key; empty for names without one
  std::int64_t count;
  std::string share;  // the share as the label shows it: "33.33"
  std::string label;  // "txt - 1 шт. - 33.33 %"
  stats::SliceColour colour;
  std::optional<ByteFigures> bytes = std::nullopt;  // a census with sizes: the key's files'
  // The row that sums the keys left out by --top; `extension` is then empty and says
  // nothing (null in JSON).
  bool rest = false;
};

// The slice at `index` of the pie, for `count` entries under `extension` of `total`.
SliceFigures sliceFigures(std::string extension, std::int64_t count, std::int64_t total,
                          std::size_t index);

// What only the census of a tree has.
struct TreeFigures {
  std::int64_t foldersNotRead = 0;
  std::optional<ByteFigures> bytes;  // with sizes: every file's, each file once
};

struct FolderFigures {
  std::string folder;  // as the summary line names it
  std::int64_t files;
  std::int64_t extensions;
  std::vector<SliceFigures> slices;  // in the pie's order
  std::optional<TreeFigures> tree = std::nullopt;
  std::string path = {};  // the PATH as given on the command line; empty where none was
};

}  // namespace tallyrix::report
