// SPDX-License-Identifier: MIT
#include "platform/shell/mount_info.h"

#include <charconv>

namespace tallyrix::platform {

namespace {

// Turns mount table text into entries in one pass. parseMountInfo cuts the text at newlines and
// gives each line, with a fresh entry, to parseLine, which splits it at spaces, converts the
// numbers and decodes the names. Splitting has to come before decoding, or an escaped space in a
// folder name would divide its field. A rejected line may leave its entry half filled, but that
// entry is then dropped.
bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// One space between fields, and a field may be empty (a mount whose source is ""): the
// kernel escapes every space within a field.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const std::size_t end = line.find(' ', begin);
    fields.push_back(line.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return fields;
    begin = end + 1;
  }
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  // The whole text must be the number: "8x" stops short of the end and fails, as do an empty text
  // and a value too large for the type.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool parseDevice(std::string_view text, MountEntry& entry) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return parseNumber(text.substr(0, colon), entry.deviceMajor) &&
         parseNumber(text.substr(colon + 1), entry.deviceMinor);
}

// Fields: id, parent id, major:minor, root, mount point, options, optional fields ended
// by "-", then type, source and the file system's options.
bool parseLine(std::string_view line, MountEntry& entry) {
  const std::vector<std::string_view> fields = splitFields(line);
  if (fields.size() < 6) return false;
  if (!parseNumber(fields[0], entry.mountId) || !parseNumber(fields[1], entry.parentId) ||
      !parseDevice(fields[2], entry)) {
    return false;
  }
  // The first six fields are fixed, so the search starts behind them. With "36 35 98:0 / /mnt rw
  // master:1 - ext4 /dev/sda1 rw" it stops at index 7, which puts the type at 8 and the source at
  // 9.
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 1 >= fields.size()) return false;
  entry.root = decodeMountInfoEscapes(fields[3]);
  entry.mountPoint = decodeMountInfoEscapes(fields[4]);
  entry.type = decodeMountInfoEscapes(fields[separator + 1]);
  entry.source = separator + 2 < fields.size() ? decodeMountInfoEscapes(fields[separator + 2]) : "";
  return true;
}

}  // namespace

std::string decodeMountInfoEscapes(std::string_view field) {
  std::string decoded;
  decoded.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands. "\040" gives 0 * 64
    // + 4 * 8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
        isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      decoded.push_back(static_cast<char>(value & 0xFF));
      i += 3;
    } else {
      decoded.push_back(field[i]);
    }
  }
  return decoded;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // A last line without a newline is parsed too; `begin` then passes the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    MountEntry entry;
    if (parseLine(text.substr(begin, end - begin), entry)) entries.push_back(std::move(entry));
    begin = end + 1;
  }
  return entries;
}

}  // namespace tallyrix::platform
