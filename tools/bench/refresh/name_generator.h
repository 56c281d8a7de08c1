// SPDX-License-Identifier: MIT
// Makes the entry names of a benchmark folder from a seed: camera and screenshot names,
// words in mixed case, several dots, dot-files, names without a dot, about a tenth in
// Russian, over a skewed spread of extensions.
#pragma once

#include <cstdint>
#include <string>

#include "tools/bench/refresh/extension_pool.h"
#include "tools/bench/refresh/random_source.h"

namespace tallyrix::bench {

class NameGenerator {
 public:
  explicit NameGenerator(std::uint64_t seed);

  // A name that may already exist; the caller draws again on a clash.
  std::string fileName();
  std::string folderName();

 private:
  // A stem and an extension; `kind` below 100 adds a second one, as in .tar.gz.
  std::string regularFileName(std::uint64_t kind);
  std::string stem();
  std::string wordStem(bool russian);
  std::string word(bool russian);
  std::string number(int digits);
  std::string date(char separator);
  std::string time(char separator);

  RandomSource random_;
  ExtensionPool extensions_;
};

}  // namespace tallyrix::bench
