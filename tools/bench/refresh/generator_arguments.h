// SPDX-License-Identifier: MIT
// The command line the benchmarks' folder and tree generators share: [--seed N] FOLDER COUNT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tallyrix::bench {

struct GeneratorArguments {
  std::uint64_t seed = 0;
  std::string folder;
  std::uint64_t count = 0;
};

// None where the command line is malformed; `defaultSeed` where no --seed is given.
std::optional<GeneratorArguments> parseGeneratorArguments(int argc, char** argv,
                                                          std::uint64_t defaultSeed);

}  // namespace tallyrix::bench
