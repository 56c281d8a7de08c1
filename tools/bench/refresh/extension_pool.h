// SPDX-License-Identifier: MIT
// The extensions a benchmark folder's files carry: about fifty common ones, most often in
// lower case but also as JPG or Pdf, and a long tail of rare ones made up from the seed.
#pragma once

#include <string>
#include <vector>

#include "tools/bench/refresh/random_source.h"

namespace tallyrix::bench {

class ExtensionPool {
 public:
  ExtensionPool(RandomSource& random, std::size_t rareCount);

  // A common extension, by popularity, in the spelling a file would carry.
  std::string common(RandomSource& random) const;
  std::string rare(RandomSource& random) const;

 private:
  ZipfPicker commonPicker_;
  ZipfPicker rarePicker_;
  std::vector<std::string> rare_;
};

}  // namespace tallyrix::bench
