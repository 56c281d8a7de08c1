// SPDX-License-Identifier: MIT
#include "platform/text/ascii_primary_keys.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace tallyrix::platform {

namespace {

// Running out of memory is not an answer about the collation: a table given up for it
// would stay given up, and the check is to run again on the next sort.
void throwIfOutOfMemory(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
}

// ICU's key of `text` without its terminating zero; empty optional where it does not fit.
std::optional<std::vector<std::uint8_t>> icuKey(const UCollator* collator,
                                                const std::vector<UChar>& text) {
  std::uint8_t key[256];
  const std::int32_t length =
      ucol_getSortKey(collator, text.data(), static_cast<std::int32_t>(text.size()), key,
                      static_cast<std::int32_t>(sizeof key));
  // A key has at least its terminating zero; none means that ICU ran out of memory.
  if (length <= 0) throw std::bad_alloc();
  if (static_cast<std::size_t>(length) > sizeof key) return std::nullopt;
  return std::vector<std::uint8_t>(key, key + length - 1);
}

struct SetCloser {
  void operator()(USet* set) const { uset_close(set); }
};

// Whether the collation treats some run of ASCII characters as one unit.
bool hasAsciiContraction(const UCollator* collator) {
  std::unique_ptr<USet, SetCloser> contractions(uset_openEmpty());
  if (!contractions) throw std::bad_alloc();
  UErrorCode status = U_ZERO_ERROR;
  ucol_getContractionsAndExpansions(collator, contractions.get(), nullptr, true, &status);
  throwIfOutOfMemory(status);
  if (U_FAILURE(status)) return true;
  UChar text[64];
  const std::int32_t items = uset_getItemCount(contractions.get());
  for (std::int32_t item = 0; item < items; ++item) {
    UChar32 first = 0;
    UChar32 last = 0;
    status = U_ZERO_ERROR;
    const std::int32_t length =
        uset_getItem(contractions.get(), item, &first, &last, text, 64, &status);
    throwIfOutOfMemory(status);
    if (U_FAILURE(status)) return true;
    if (length == 0) continue;  // a range of single code points
    bool ascii = true;
    for (std::int32_t i = 0; i < length && ascii; ++i) ascii = text[i] < 0x80;
    if (ascii) return true;
  }
  return false;
}

}  // namespace

std::optional<AsciiPrimaryKeys> AsciiPrimaryKeys::forCollator(const UCollator* primary) {
  if (hasAsciiContraction(primary)) return std::nullopt;
  AsciiPrimaryKeys table;
  std::array<std::vector<std::uint8_t>, 128> pieces;
  for (UChar c = 0; c < 128; ++c) {
    const auto key = icuKey(primary, {c});
    if (!key || key->size() > longestPiece) return std::nullopt;
    pieces[c] = *key;
    Piece& piece = table.pieces_[c];
    piece.length = static_cast<std::uint8_t>(key->size());
    for (std::size_t i = 0; i < key->size(); ++i) piece.bytes[i] = (*key)[i];
  }
  // Every pair must come out as its two pieces: this is where a compression of shared
  // lead bytes, or a context that changes a character's weight, would show.
  for (UChar a = 0; a < 128; ++a) {
    for (UChar b = 0; b < 128; ++b) {
      const auto key = icuKey(primary, {a, b});
      if (!key || key->size() != pieces[a].size() + pieces[b].size() ||
          !std::equal(pieces[a].begin(), pieces[a].end(), key->begin()) ||
          !std::equal(pieces[b].begin(), pieces[b].end(), key->begin() + pieces[a].size())) {
        return std::nullopt;
      }
    }
  }
  return table;
}

}  // namespace tallyrix::platform
