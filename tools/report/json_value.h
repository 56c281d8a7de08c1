// SPDX-License-Identifier: MIT
// A strict reader of one JSON text (RFC 8259) into values, for the records this tool
// wrote and the manifests it reads. Numbers are kept as their text, so that a byte count
// past 2^64 reads back exactly; strings are their UTF-8 bytes, escapes undone.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyrix::report {

class JsonValue {
 public:
  enum class Kind { null, boolean, number, string, array, object };

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::null; }

  // Each is empty where the value is of another kind.
  const bool* boolean() const { return kind_ == Kind::boolean ? &boolean_ : nullptr; }
  const std::string* number() const { return kind_ == Kind::number ? &text_ : nullptr; }
  const std::string* string() const { return kind_ == Kind::string ? &text_ : nullptr; }
  const std::vector<JsonValue>* array() const { return kind_ == Kind::array ? &items_ : nullptr; }
  // An object's member by name (the first where a name repeats); nullptr where there is none.
  const JsonValue* member(std::string_view name) const;
  const std::vector<std::pair<std::string, JsonValue>>* members() const {
    return kind_ == Kind::object ? &members_ : nullptr;
  }

  // Reads `text`, which must hold one value and nothing else but white space; throws
  // JsonError saying what is wrong and where.
  static JsonValue parse(std::string_view text);

 private:
  friend class JsonParser;
  Kind kind_ = Kind::null;
  bool boolean_ = false;
  std::string text_;
  std::vector<JsonValue> items_;
  std::vector<std::pair<std::string, JsonValue>> members_;
};

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number's text as a whole number from 0 to 2^64 - 1; nothing for any other text.
std::optional<std::uint64_t> wholeNumber(std::string_view text);

}  // namespace tallyrix::report
