// SPDX-License-Identifier: MIT
#include "tools/report/census_record_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/report/json_value.h"

namespace tallyrix::report {

namespace {

// What is wrong with a record, said without its place; the reader adds that.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const JsonValue& memberOf(const JsonValue& object, std::string_view name) {
  const JsonValue* value = object.member(name);
  if (value == nullptr) throw Refused("it has no \"" + std::string(name) + "\"");
  return *value;
}

std::uint64_t wholeOf(const JsonValue& value, std::string_view name) {
  const std::string* text = value.number();
  const auto whole = text != nullptr ? wholeNumber(*text) : std::nullopt;
  if (!whole) throw Refused("its \"" + std::string(name) + "\" is not a whole number");
  return *whole;
}

std::int64_t countOf(const JsonValue& object, std::string_view name) {
  const std::uint64_t value = wholeOf(memberOf(object, name), name);
  if (value > static_cast<std::uint64_t>(INT64_MAX)) {
    throw Refused("its \"" + std::string(name) + "\" is too large");
  }
  return static_cast<std::int64_t>(value);
}

// An exact decimal byte count, however large (the census sums past 2^64), up to the
// 2^128 - 1 a total holds.
stats::ByteTotal bytesOf(const JsonValue& value, std::string_view name) {
  const std::string* text = value.number();
  const auto refuse = [&] {
    return Refused("its \"" + std::string(name) + "\" is not a count of bytes");
  };
  if (text == nullptr || text->empty() || (text->size() > 1 && (*text)[0] == '0')) throw refuse();
  // Four 32-bit limbs, least first: each digit multiplies them by ten and adds itself.
  std::uint32_t limbs[4] = {0, 0, 0, 0};
  for (const char c : *text) {
    if (c < '0' || c > '9') throw refuse();
    std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) throw refuse();
  }
  return {std::uint64_t{limbs[3]} << 32 | limbs[2], std::uint64_t{limbs[1]} << 32 | limbs[0]};
}

// A name: the exact bytes under NAME_bytes where there is such a member, else the string.
std::string nameOf(const JsonValue& object, std::string_view name) {
  if (const JsonValue* exact = object.member(std::string(name) + "_bytes")) {
    const std::string* text = exact->string();
    const auto bytes = text != nullptr ? fromBase64(*text) : std::nullopt;
    if (!bytes) throw Refused("its \"" + std::string(name) + "_bytes\" is not base64");
    return *bytes;
  }
  const std::string* text = memberOf(object, name).string();
  if (text == nullptr) throw Refused("its \"" + std::string(name) + "\" is not a string");
  return *text;
}

// The value as compact JSON, members in their order: two options objects compare equal
// exactly where they say the same in the same way.
void appendCompact(const JsonValue& value, std::string& out) {
  const auto appendString = [&](const std::string& text) {
    out += '"';
    for (const char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  };
  switch (value.kind()) {
    case JsonValue::Kind::null:
      out += "null";
      break;
    case JsonValue::Kind::boolean:
      out += *value.boolean() ? "true" : "false";
      break;
    case JsonValue::Kind::number:
      out += *value.number();
      break;
    case JsonValue::Kind::string:
      appendString(*value.string());
      break;
    case JsonValue::Kind::array:
      out += '[';
      for (std::size_t i = 0; i < value.array()->size(); ++i) {
        if (i != 0) out += ',';
        appendCompact((*value.array())[i], out);
      }
      out += ']';
      break;
    case JsonValue::Kind::object:
      out += '{';
      for (std::size_t i = 0; i < value.members()->size(); ++i) {
        if (i != 0) out += ',';
        appendString((*value.members())[i].first);
        out += ':';
        appendCompact((*value.members())[i].second, out);
      }
      out += '}';
      break;
  }
}

std::optional<stats::FileSizes> sizesOf(const JsonValue& object, bool withSizes) {
  const JsonValue& bytes = memberOf(object, "bytes");
  const JsonValue& allocated = memberOf(object, "allocated_bytes");
  if (bytes.isNull() != !withSizes || allocated.isNull() != !withSizes) {
    throw Refused("its bytes are given for some extensions and not for others");
  }
  if (!withSizes) return std::nullopt;
  return stats::FileSizes{bytesOf(bytes, "bytes"), bytesOf(allocated, "allocated_bytes")};
}

stats::CensusRecordFigures recordOf(const JsonValue& record) {
  if (record.members() == nullptr) throw Refused("it is not a JSON object");
  if (wholeOf(memberOf(record, "schema_version"), "schema_version") != 1) {
    throw Refused("its schema_version is not 1");
  }
  if (memberOf(record, "folders_not_read").isNull()) {
    throw Refused("it is a folder's record, not a census's (made without -r)");
  }
  stats::CensusRecordFigures figures;
  figures.path = nameOf(record, "path");
  figures.folder = nameOf(record, "folder");
  figures.files = countOf(record, "files");
  figures.foldersNotRead = countOf(record, "folders_not_read");
  figures.withSizes = !memberOf(record, "total_bytes").isNull();
  if (const JsonValue* shard = record.member("shard")) {
    if (shard->members() == nullptr) throw Refused("its \"shard\" is not an object");
    figures.shard = {wholeOf(memberOf(*shard, "index"), "index"),
                     wholeOf(memberOf(*shard, "count"), "count"),
                     wholeOf(memberOf(*shard, "depth"), "depth")};
  }
  if (const JsonValue* options = record.member("options")) {
    appendCompact(*options, figures.options);
    const JsonValue* sizes = options->members() != nullptr ? options->member("sizes") : nullptr;
    if (sizes != nullptr && sizes->boolean() != nullptr && *sizes->boolean() != figures.withSizes) {
      throw Refused("its options and its bytes disagree about sizes");
    }
  }
  const auto* slices = memberOf(record, "slices").array();
  std::int64_t counted = 0;
  if (slices == nullptr) throw Refused("its \"slices\" is not an array");
  for (const JsonValue& slice : *slices) {
    if (slice.members() == nullptr) throw Refused("a slice is not an object");
    if (memberOf(slice, "extension").isNull()) {
      throw Refused("it holds a row for the rest (printed with --top), not every extension");
    }
    stats::CensusTally::KeyFigures row{nameOf(slice, "extension"), countOf(slice, "count"), {}};
    if (row.count == 0) throw Refused("a slice counts no files");
    if (row.count > figures.files - counted) {
      throw Refused("its slices do not add up to its files");
    }
    counted += row.count;
    if (const auto sizes = sizesOf(slice, figures.withSizes)) row.sizes = *sizes;
    figures.keys.push_back(std::move(row));
  }
  if (counted != figures.files) throw Refused("its slices do not add up to its files");
  if (countOf(record, "extensions") != static_cast<std::int64_t>(figures.keys.size())) {
    throw Refused("its \"extensions\" is not the number of its slices");
  }
  if (const JsonValue* linked = record.member("linked_files")) {
    if (linked->array() == nullptr) throw Refused("its \"linked_files\" is not an array");
    if (!figures.withSizes) throw Refused("it has linked files but no sizes");
    for (const JsonValue& file : *linked->array()) {
      if (file.members() == nullptr) throw Refused("a linked file is not an object");
      figures.linkedFiles.push_back(
          {{wholeOf(memberOf(file, "device"), "device"), wholeOf(memberOf(file, "inode"), "inode")},
           nameOf(file, "extension"),
           *sizesOf(file, true)});
    }
  }
  return figures;
}

}  // namespace

std::optional<std::string> fromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int digit;
      if (c >= 'A' && c <= 'Z') {
        digit = c - 'A';
      } else if (c >= 'a' && c <= 'z') {
        digit = c - 'a' + 26;
      } else if (c >= '0' && c <= '9') {
        digit = c - '0' + 52;
      } else if (c == '+') {
        digit = 62;
      } else if (c == '/') {
        digit = 63;
      } else if (c == '=' && i + 4 == text.size() && k >= 2) {
        digit = 0;
        ++padding;
      } else {
        return std::nullopt;
      }
      if (padding != 0 && c != '=') return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(digit);
    }
    out += static_cast<char>(group >> 16);
    if (padding < 2) out += static_cast<char>(group >> 8 & 0xff);
    if (padding < 1) out += static_cast<char>(group & 0xff);
  }
  return out;
}

void readCensusRecords(std::istream& in, const std::string& source,
                       const std::function<void(stats::CensusRecordFigures)>& take) {
  std::string line;
  for (std::uint64_t number = 1; std::getline(in, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = source + ":" + std::to_string(number);
    stats::CensusRecordFigures figures;
    try {
      figures = recordOf(JsonValue::parse(line));
    } catch (const JsonError& error) {
      throw RecordError(where + ": not JSON: " + error.what());
    } catch (const Refused& why) {
      throw RecordError(where + ": not a census record of this tool: " + why.what());
    }
    figures.where = where;
    take(std::move(figures));
  }
  if (in.bad()) throw RecordError(source + ": cannot read it");
}

void readCensusRecordFile(const std::string& name,
                          const std::function<void(stats::CensusRecordFigures)>& take) {
  if (name == "-") {
    readCensusRecords(std::cin, name, take);
    return;
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) throw RecordError("cannot read " + name + ": " + std::strerror(errno));
  readCensusRecords(file, name, take);
}

}  // namespace tallyrix::report
