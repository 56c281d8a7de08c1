// SPDX-License-Identifier: MIT
#include "tools/bench/refresh/random_source.h"

#include <algorithm>
#include <cmath>

namespace tallyrix::bench {

namespace {

// Turns a seed into repeatable draws and weighted picks. The constructor fills the state through
// splitMix, which advances its argument on each call, so even seed 0 never leaves the all-zero
// state that would yield zeros forever. below() and unit() shape what next() returns, and
// ZipfPicker looks unit() up in its running sums.
std::uint64_t splitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t rotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

RandomSource::RandomSource(std::uint64_t seed) {
  for (std::uint64_t& word : state_) word = splitMix(seed);
}

std::uint64_t RandomSource::next() {
  const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
  // Taken before state_[1] changes; the updates work in place, so reordering them changes every
  // seed's sequence.
  const std::uint64_t shifted = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= shifted;
  state_[3] = rotateLeft(state_[3], 45);
  return result;
}

std::uint64_t RandomSource::below(std::uint64_t bound) {
  // Rejection keeps small bounds exactly uniform.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  for (;;) {
    const std::uint64_t draw = next();
    if (draw < limit) return draw % bound;
  }
}

double RandomSource::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

ZipfPicker::ZipfPicker(std::size_t count, double exponent) : cumulative_(count) {
  double sum = 0;
  for (std::size_t rank = 0; rank < count; ++rank) {
    sum += 1.0 / std::pow(static_cast<double>(rank + 1), exponent);
    // For three ranks and exponent 1 the sums 1, 1.5 and 1.83 become 0.55, 0.82 and 1, so u = 0.6
    // picks index 1.
    cumulative_[rank] = sum;
  }
  for (double& bound : cumulative_) bound /= sum;
}

std::size_t ZipfPicker::draw(RandomSource& random) const {
  const double u = random.unit();
  const auto found = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
  return std::min<std::size_t>(static_cast<std::size_t>(found - cumulative_.begin()),
                               cumulative_.size() - 1);
}

}  // namespace tallyrix::bench
