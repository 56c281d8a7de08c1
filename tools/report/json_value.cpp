// SPDX-License-Identifier: MIT
#include "tools/report/json_value.h"

namespace tallyrix::report {

// Recursive descent over the text; nesting is bounded, so that a hostile file cannot
// exhaust the stack.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  JsonValue document() {
    JsonValue value = parseValue(0);
    skipSpace();
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  static constexpr int deepest = 64;

  [[noreturn]] void fail(const std::string& what) const {
    throw JsonError(what + " at byte " + std::to_string(at_ + 1));
  }

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void expectWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) fail("not a JSON value");
    at_ += word.size();
  }

  JsonValue parseValue(int depth) {
    if (depth > deepest) fail("values nested too deep");
    skipSpace();
    if (at_ >= text_.size()) fail("the text ends before a value");
    JsonValue value;
    switch (text_[at_]) {
      case '{':
        value.kind_ = JsonValue::Kind::object;
        ++at_;
        skipSpace();
        if (take('}')) return value;
        do {
          skipSpace();
          if (at_ >= text_.size() || text_[at_] != '"') fail("a member without a quoted name");
          std::string name = parseString();
          skipSpace();
          if (!take(':')) fail("a member name without ':'");
          value.members_.emplace_back(std::move(name), parseValue(depth + 1));
          skipSpace();
        } while (take(','));
        if (!take('}')) fail("an object not closed by '}'");
        return value;
      case '[':
        value.kind_ = JsonValue::Kind::array;
        ++at_;
        skipSpace();
        if (take(']')) return value;
        do {
          value.items_.push_back(parseValue(depth + 1));
          skipSpace();
        } while (take(','));
        if (!take(']')) fail("an array not closed by ']'");
        return value;
      case '"':
        value.kind_ = JsonValue::Kind::string;
        value.text_ = parseString();
        return value;
      case 't':
        expectWord("true");
        value.kind_ = JsonValue::Kind::boolean;
        value.boolean_ = true;
        return value;
      case 'f':
        expectWord("false");
        value.kind_ = JsonValue::Kind::boolean;
        return value;
      case 'n':
        expectWord("null");
        return value;
      default:
        value.kind_ = JsonValue::Kind::number;
        value.text_ = parseNumber();
        return value;
    }
  }

  std::string parseNumber() {
    const std::size_t start = at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    take('-');
    if (take('0')) {
      // no more digits may follow a leading zero
    } else if (digits() == 0) {
      fail("not a JSON value");
    }
    if (take('.') && digits() == 0) fail("a number without digits after '.'");
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (digits() == 0) fail("a number without digits in its exponent");
    }
    return std::string(text_.substr(start, at_ - start));
  }

  unsigned hexQuad() {
    if (at_ + 4 > text_.size()) fail("a \\u escape cut short");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail("a \\u escape with a character that is not hex");
      }
    }
    return value;
  }

  static void appendUtf8(unsigned c, std::string& out) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }

  // The string at a '"'; its bytes are taken as they are (this tool writes UTF-8).
  std::string parseString() {
    ++at_;
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) fail("a string not closed by '\"'");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) fail("a string not closed by '\"'");
      switch (text_[at_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = hexQuad();
          if (code >= 0xd800 && code < 0xdc00) {
            if (!take('\\') || !take('u')) fail("a lone surrogate in a \\u escape");
            const unsigned low = hexQuad();
            if (low < 0xdc00 || low >= 0xe000) fail("a lone surrogate in a \\u escape");
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          } else if (code >= 0xdc00 && code < 0xe000) {
            fail("a lone surrogate in a \\u escape");
          }
          appendUtf8(code, out);
          break;
        }
        default:
          --at_;
          fail("an unknown escape in a string");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

JsonValue JsonValue::parse(std::string_view text) { return JsonParser(text).document(); }

const JsonValue* JsonValue::member(std::string_view name) const {
  for (const auto& [key, value] : members_) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace tallyrix::report
