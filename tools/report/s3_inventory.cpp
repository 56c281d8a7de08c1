// SPDX-License-Identifier: MIT
#include "tools/report/s3_inventory.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "tools/report/json_value.h"

namespace tallyrix::report {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The columns the tally reads, by their place in the schema.
struct Columns {
  std::size_t count = 0;
  std::optional<std::size_t> key, size, isLatest, isDeleteMarker;
};

Columns columnsOf(const std::string& schema) {
  Columns columns;
  std::istringstream names(schema);
  for (std::string name; std::getline(names, name, ',');) {
    name = trimmed(name);
    const std::size_t at = columns.count++;
    if (name == "Key") columns.key = at;
    if (name == "Size") columns.size = at;
    if (name == "IsLatest") columns.isLatest = at;
    if (name == "IsDeleteMarker") columns.isDeleteMarker = at;
  }
  return columns;
}

// Reads CSV rows (RFC 4180: a field in double quotes may hold commas, line breaks and
// doubled quotes) as the bytes come, a row at a time.
class CsvRows {
 public:
  explicit CsvRows(std::function<void(std::vector<std::string>&)> row) : row_(std::move(row)) {}

  void take(std::string_view bytes) {
    for (const char c : bytes) {
      if (quoted_) {
        if (quoteSeen_) {
          quoteSeen_ = false;
          if (c == '"') {
            field_ += '"';
            continue;
          }
          quoted_ = false;  // the closing quote; c is read as outside quotes
        } else {
          if (c == '"') {
            quoteSeen_ = true;
          } else {
            field_ += c;
          }
          continue;
        }
      }
      if (c == '"' && field_.empty() && !fieldQuoted_) {
        quoted_ = fieldQuoted_ = true;
      } else if (c == ',') {
        endField();
      } else if (c == '\n') {
        endRow();
      } else if (c != '\r') {
        field_ += c;
      }
    }
  }

  void finish() {
    if (quoted_ && !quoteSeen_) throw InventoryError("a quoted field is not closed");
    quoted_ = quoteSeen_ = false;
    if (!field_.empty() || fieldQuoted_ || !fields_.empty()) endRow();
  }

 private:
  void endField() {
    fields_.push_back(std::move(field_));
    field_.clear();
    fieldQuoted_ = false;
  }
  void endRow() {
    endField();
    row_(fields_);
    fields_.clear();
  }

  std::function<void(std::vector<std::string>&)> row_;
  std::vector<std::string> fields_;
  std::string field_;
  bool quoted_ = false;
  bool quoteSeen_ = false;
  bool fieldQuoted_ = false;
};

std::optional<std::uint64_t> sizeOf(const std::string& text) { return wholeNumber(text); }

void tallyDataFile(const std::string& path, const Columns& columns, InventoryTally& inventory,
                   const InventoryProblem& problem) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw InventoryError("cannot read " + path + ": " +
                         (errno != 0 ? std::strerror(errno) : "out of memory"));
  }
  std::uint64_t row = 0;
  CsvRows rows([&](std::vector<std::string>& fields) {
    ++row;
    if (fields.size() != columns.count) {
      throw InventoryError(path + ": row " + std::to_string(row) + " has " +
                           std::to_string(fields.size()) + " fields where the schema has " +
                           std::to_string(columns.count));
    }
    if (columns.isDeleteMarker && fields[*columns.isDeleteMarker] == "true") return;
    if (columns.isLatest && fields[*columns.isLatest] == "false") return;
    const std::string key = decodedInventoryKey(fields[*columns.key]);
    if (key.ends_with('/')) return;  // a folder marker
    if (!inventory.withSizes) {
      inventory.tally.countName(key);
      return;
    }
    const auto size = sizeOf(fields[*columns.size]);
    if (size) {
      inventory.tally.countName(key, {*size, 0});
      return;
    }
    inventory.tally.countName(key);
    problem(path + ": row " + std::to_string(row) + ": no size for " + key);
  });
  std::vector<char> buffer(1 << 18);
  try {
    for (;;) {
      const int got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (got < 0) {
        int code = 0;
        const char* message = gzerror(file, &code);
        throw InventoryError("cannot read " + path + ": " +
                             (code == Z_ERRNO ? std::strerror(errno) : message));
      }
      if (got == 0) {
        // The end of the file, or of a stream cut short, which only gzerror tells apart.
        int code = 0;
        const char* message = gzerror(file, &code);
        if (code != Z_OK) throw InventoryError("cannot read " + path + ": " + message);
        break;
      }
      rows.take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    rows.finish();
  } catch (const InventoryError& error) {
    gzclose(file);
    if (std::string_view(error.what()).starts_with("cannot read ") ||
        std::string_view(error.what()).starts_with(path)) {
      throw;
    }
    throw InventoryError(path + ": " + error.what());
  }
  gzclose(file);
}

}  // namespace

std::string decodedInventoryKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '+') {
      out += ' ';
    } else if (key[i] == '%' && i + 2 < key.size() && hexValue(key[i + 1]) >= 0 &&
               hexValue(key[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(key[i + 1]) * 16 + hexValue(key[i + 2]));
      i += 2;
    } else {
      out += key[i];
    }
  }
  return out;
}

InventoryTally tallyS3Inventory(const std::string& manifest, const InventoryProblem& problem) {
  std::ifstream in(manifest, std::ios::binary);
  if (!in) throw InventoryError("cannot read " + manifest + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw InventoryError("cannot read " + manifest);
  JsonValue document;
  try {
    document = JsonValue::parse(text.str());
  } catch (const JsonError& error) {
    throw InventoryError(manifest + ": not JSON: " + error.what());
  }
  const auto field = [&](std::string_view name) -> const std::string& {
    const JsonValue* value = document.members() ? document.member(name) : nullptr;
    if (value == nullptr || value->string() == nullptr) {
      throw InventoryError(manifest + ": not an inventory manifest: no \"" + std::string(name) +
                           "\"");
    }
    return *value->string();
  };
  if (field("fileFormat") != "CSV") {
    throw InventoryError(manifest + ": an inventory in " + field("fileFormat") +
                         ", not CSV: only CSV is read");
  }
  const Columns columns = columnsOf(field("fileSchema"));
  if (!columns.key) throw InventoryError(manifest + ": its fileSchema has no Key column");
  const JsonValue* files = document.member("files");
  if (files == nullptr || files->array() == nullptr) {
    throw InventoryError(manifest + ": not an inventory manifest: no \"files\"");
  }
  InventoryTally inventory;
  if (const JsonValue* bucket = document.member("sourceBucket"); bucket && bucket->string()) {
    inventory.bucket = *bucket->string();
  }
  inventory.withSizes = columns.size.has_value();
  const std::string folder = folderOf(manifest);
  for (const JsonValue& file : *files->array()) {
    const JsonValue* key = file.members() ? file.member("key") : nullptr;
    if (key == nullptr || key->string() == nullptr) {
      throw InventoryError(manifest + ": a data file without a \"key\"");
    }
    const std::string& name = *key->string();
    const std::string last = name.substr(name.rfind('/') + 1);
    std::string path = folder + "/" + last;
    if (!isFile(path) && isFile(folder + "/../data/" + last)) path = folder + "/../data/" + last;
    tallyDataFile(path, columns, inventory, problem);
  }
  return inventory;
}

}  // namespace tallyrix::report
