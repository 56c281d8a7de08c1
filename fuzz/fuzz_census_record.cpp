// SPDX-License-Identifier: MIT
// Census records read back. An input whose first byte is even is read as JSON Lines
// as it is: any bytes may be refused, none may crash the reader. Otherwise the rest is a
// record to write: NUL-separated pieces give the path, the folder and then each key's
// bytes (any bytes: ill-formed UTF-8, controls, quotes, backslashes), and the bytes of
// each piece its count and sizes; the record is written as the census writes it, read
// back, and every name, count and size must come back exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/report/census_record_reader.h"
#include "tools/report/report_formats.h"

namespace {

using namespace tallyrix;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// A size from the piece's bytes, up to 2^128 - 1.
stats::ByteTotal sizeOf(const std::string& piece, std::size_t salt) {
  std::uint64_t high = 0;
  std::uint64_t low = salt * 0x9e3779b97f4a7c15ull;
  for (const char c : piece) {
    high = high * 31 + (low >> 58);
    low = low * 64 + static_cast<unsigned char>(c);
  }
  return {piece.size() % 3 == 0 ? high : 0, low};
}

void roundTrip(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : text) {
    if (c == '\0') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  if (pieces.size() < 2) return;

  const bool withSizes = pieces[0].size() % 2 == 0;
  report::FolderFigures figures{pieces[1], 0, 0, {}};
  figures.path = pieces[0];
  figures.tree = report::TreeFigures{static_cast<std::int64_t>(pieces[0].size()), std::nullopt};
  std::vector<stats::CensusTally::KeyFigures> keys;
  for (std::size_t i = 2; i < pieces.size(); ++i) {
    bool repeated = false;
    for (const auto& key : keys) repeated |= key.key == pieces[i];
    if (repeated) continue;  // a census has each key once
    const auto count = static_cast<std::int64_t>(pieces[i].size() * 7 + i);
    stats::FileSizes sizes;
    if (withSizes) sizes = {sizeOf(pieces[i], i), sizeOf(pieces[i], i + 1)};
    keys.push_back({pieces[i], count, sizes});
    figures.files += count;
  }
  report::ByteFigures total;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    report::SliceFigures slice = report::sliceFigures(keys[i].key, keys[i].count, figures.files, i);
    if (withSizes) {
      slice.bytes = report::ByteFigures{keys[i].sizes.apparentBytes, keys[i].sizes.allocatedBytes};
      total.apparent += keys[i].sizes.apparentBytes;
      total.allocated += keys[i].sizes.allocatedBytes;
    }
    figures.slices.push_back(std::move(slice));
  }
  figures.extensions = static_cast<std::int64_t>(keys.size());
  if (withSizes) figures.tree->bytes = total;

  std::istringstream in(report::jsonRecord(figures));
  std::vector<stats::CensusRecordFigures> records;
  try {
    report::readCensusRecords(
        in, "fuzz", [&](stats::CensusRecordFigures record) { records.push_back(record); });
  } catch (const report::RecordError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fail("a record the census wrote is refused");
  }
  if (records.size() != 1) fail("not one record back");
  const stats::CensusRecordFigures& back = records.front();
  if (back.path != figures.path || back.folder != figures.folder) fail("a name changed");
  if (back.files != figures.files || back.withSizes != withSizes) fail("a figure changed");
  if (back.foldersNotRead != figures.tree->foldersNotRead) fail("folders not read changed");
  if (back.keys.size() != keys.size()) fail("keys lost or added");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (back.keys[i].key != keys[i].key) fail("a key changed");
    if (back.keys[i].count != keys[i].count) fail("a count changed");
    if (!(back.keys[i].sizes == keys[i].sizes)) fail("a size changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    std::istringstream in(text);
    try {
      report::readCensusRecords(in, "fuzz", [](stats::CensusRecordFigures) {});
    } catch (const report::RecordError&) {
    }
    return 0;
  }
  roundTrip(text);
  return 0;
}
