// SPDX-License-Identifier: MIT
// Primary collation keys of ASCII names without a call into ICU per name: where a
// collation gives every ASCII character a key of its own and the key of a string is just
// its characters' keys one after another (no contraction, no compression among ASCII),
// the key of an ASCII name can be put together from a table. The table is checked against
// ICU itself before it is used; a collation that fails the check is left to ICU.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct UCollator;

namespace tallyrix::platform {

class AsciiPrimaryKeys {
 public:
  static constexpr std::size_t longestPiece = 4;

  // The table for a collator at primary strength, or nothing where ICU's keys for ASCII
  // text cannot be put together piece by piece.
  static std::optional<AsciiPrimaryKeys> forCollator(const UCollator* primary);

  // Writes the key of an ASCII name, with its terminating zero, and returns its length.
  // `out` has room for name.size() * longestPiece + 1 bytes.
  std::size_t write(std::string_view asciiName, std::uint8_t* out) const {
    std::uint8_t* at = out;
    for (const char c : asciiName) {
      const Piece& piece = pieces_[static_cast<unsigned char>(c)];
      for (std::uint8_t i = 0; i < piece.length; ++i) *at++ = piece.bytes[i];
    }
    *at++ = 0;
    return static_cast<std::size_t>(at - out);
  }

 private:
  struct Piece {
    std::array<std::uint8_t, longestPiece> bytes{};
    std::uint8_t length = 0;
  };
  std::array<Piece, 128> pieces_{};
};

}  // namespace tallyrix::platform
