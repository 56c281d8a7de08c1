// SPDX-License-Identifier: MIT
// Reads back the census records this tool writes in JSON Lines (tallyrix-report -r
// --format=json, one record a line), with the fields a shard adds: which shard it is,
// the options of its walk, and the files with several names it met.
#pragma once

#include <functional>
#include <istream>
#include <stdexcept>
#include <string>

#include "stats/census_merge.h"

namespace tallyrix::report {

// A record that cannot be read, said with where it is ("FILE:LINE: ...").
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each record of `in` in turn, `source` naming it in messages and in `where` ("-" for
// standard input). Throws RecordError at the first line that is not a census record.
void readCensusRecords(std::istream& in, const std::string& source,
                       const std::function<void(stats::CensusRecordFigures)>& take);

// Every record of the file named (standard input for "-"); throws RecordError where it
// cannot be opened or read.
void readCensusRecordFile(const std::string& name,
                          const std::function<void(stats::CensusRecordFigures)>& take);

// Bytes from base64 (RFC 4648, with padding); nothing where the text is not base64.
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace tallyrix::report
