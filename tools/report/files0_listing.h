// SPDX-License-Identifier: MIT
// The tally of a listing of paths, NUL-separated as `find -print0`, `fd -0` and
// `git ls-files -z` write them: each path counted under the key of its last part, read as
// it comes, so that memory grows with the extensions, not with the paths.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "stats/census_tally.h"

namespace tallyrix::report {

class ListingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told of each path that could not be looked up, with errno.
using ListingProblem = std::function<void(const std::string& path, int error)>;

// Tallies the paths read from the descriptor `fd` into `tally`. Without `withSizes` no
// path is looked at; with it each is looked up as the census looks up an entry (a link
// is its own entry), on `lookers` threads, a file with several names sized once, and one
// that cannot be is counted without sizes and told to `problem` (one call at a time). An
// empty path (two NULs in a row) is not counted. Throws ListingError where the listing
// cannot be read.
void tallyFiles0(int fd, bool withSizes, unsigned lookers, stats::CensusTally& tally,
                 const ListingProblem& problem);

}  // namespace tallyrix::report
