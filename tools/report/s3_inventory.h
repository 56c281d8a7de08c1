// SPDX-License-Identifier: MIT
// The tally of an S3 Inventory in CSV form: its manifest.json names the columns
// (fileSchema) and the gzip-compressed data files; each row is one object, its key
// URL-encoded. Keys that end in "/" are folder markers, not files; where the inventory
// lists versions, only the latest of each object counts, and a delete marker does not.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/text/utf8_lower_casing.h"
#include "stats/census_tally.h"

namespace tallyrix::report {

class InventoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InventoryTally {
  std::string bucket;  // the manifest's sourceBucket; empty where it has none
  stats::CensusTally tally{platform::utf8LowerCasing()};
  bool withSizes = false;  // whether the schema has a Size column
};

// Told of each object counted without a size (an empty Size), by its key.
using InventoryProblem = std::function<void(const std::string& message)>;

// Reads the manifest at `manifest` and every data file it lists. A data file is looked
// for by the last part of its key in the manifest's folder, then in "../data" beside it
// (where the inventory writes them, so that a copy of the inventory's prefix is read as it
// is). Throws InventoryError where the manifest or a data file cannot be read.
InventoryTally tallyS3Inventory(const std::string& manifest, const InventoryProblem& problem);

// A key as the inventory writes it, decoded: "%XX" is the byte XX, "+" a space (the
// inventory writes a "+" as "%2B"); a "%" not followed by two hex digits stays as it is.
std::string decodedInventoryKey(std::string_view key);

}  // namespace tallyrix::report
