// SPDX-License-Identifier: MIT
// ICU sort keys of UTF-8 names, written one after another into large blocks that never
// move, so that no key buffer is ever copied to grow. A key is named by 32 bits: its
// block and its offset there.
#pragma once

#include <unicode/ucol.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/ascii_primary_keys.h"

namespace tallyrix::platform {

class SortKeyArena {
 public:
  // `asciiKeys`, where given, makes the keys of ASCII names without ICU; it must belong
  // to `collator`.
  explicit SortKeyArena(const UCollator* collator, const AsciiPrimaryKeys* asciiKeys = nullptr)
      : collator_(collator), asciiKeys_(asciiKeys) {}
  ~SortKeyArena();
  SortKeyArena(const SortKeyArena&) = delete;
  SortKeyArena& operator=(const SortKeyArena&) = delete;

  using KeyRef = std::uint32_t;

  // Writes the key of `name`, with its terminating zero. Ill-formed UTF-8 becomes U+FFFD
  // for the key only.
  KeyRef append(std::string_view name);

  const std::uint8_t* key(KeyRef ref) const {
    return static_cast<const std::uint8_t*>(blocks_[ref >> offsetBits].start) +
           (ref & (blockSize - 1));
  }

 private:
  void toUtf16(std::string_view name);
  std::uint8_t* startBlock(std::size_t atLeast);
  KeyRef take(std::size_t length);

  static constexpr int offsetBits = 22;
  static constexpr std::size_t blockSize = std::size_t{1} << offsetBits;
  static constexpr std::size_t maxBlocks = std::size_t{1} << (32 - offsetBits);

  struct Block {
    void* start;
    std::size_t size;
  };

  const UCollator* collator_;
  const AsciiPrimaryKeys* asciiKeys_;
  // Mapped from the system directly, so that they go back to it when the sort is over
  // rather than staying in the allocator's heap.
  std::vector<Block> blocks_;
  std::uint8_t* free_ = nullptr;
  std::size_t room_ = 0;
  std::vector<UChar> utf16_ = std::vector<UChar>(512);
  std::int32_t utf16Length_ = 0;
};

}  // namespace tallyrix::platform
