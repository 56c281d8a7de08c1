// SPDX-License-Identifier: MIT
// A small seeded random source (xoshiro256**) whose draws are the same on every machine
// and standard library, so that a seed always yields the same benchmark folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tallyrix::bench {

class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed);

  std::uint64_t next();
  // Uniform in [0, bound); bound must be above zero.
  std::uint64_t below(std::uint64_t bound);
  // Uniform in [0, 1).
  double unit();
  bool chance(double probability) { return unit() < probability; }

  template <typename T>
  const T& pick(std::span<const T> choices) {
    return choices[below(choices.size())];
  }

 private:
  std::uint64_t state_[4];
};

// Draws indices 0..n-1 with weights 1/(rank+1)^exponent: a few very common choices and a
// long thin tail, the way extensions spread over a real folder.
class ZipfPicker {
 public:
  ZipfPicker(std::size_t count, double exponent);
  std::size_t draw(RandomSource& random) const;

 private:
  std::vector<double> cumulative_;
};

}  // namespace tallyrix::bench
