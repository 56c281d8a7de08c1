// SPDX-License-Identifier: MIT
#include "tools/bench/refresh/generator_arguments.h"

#include <charconv>
#include <string_view>

namespace tallyrix::bench {

namespace {

// Turns the command line into seed, folder and count, or nothing if malformed. A number must fill
// its whole argument and fit 64 bits: "10k", "-1" and an empty string are refused.
bool parseNumber(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<GeneratorArguments> parseGeneratorArguments(int argc, char** argv,
                                                          std::uint64_t defaultSeed) {
  GeneratorArguments arguments;
  arguments.seed = defaultSeed;
  int first = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--seed") {
    if (!parseNumber(argv[2], arguments.seed)) return std::nullopt;
    first = 3;
  }
  // The length test comes first so that argv is not read past its end: argc must be 3, or 5 with a
  // seed.
  if (argc - first != 2 || !parseNumber(argv[first + 1], arguments.count)) return std::nullopt;
  arguments.folder = argv[first];
  return arguments;
}

}  // namespace tallyrix::bench
