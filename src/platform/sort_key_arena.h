// ICU sort keys of UTF-8 names, written one after another into large blocks that never
// move, so that a key's address stays valid and no key buffer is ever copied to grow.
#pragma once

#include <unicode/ucol.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tallyrix::platform {

class SortKeyArena {
 public:
  explicit SortKeyArena(const UCollator* collator) : collator_(collator) {}

  // Writes the key of `name`, with its terminating zero, and returns where it lies.
  // Ill-formed UTF-8 becomes U+FFFD for the key only.
  const std::uint8_t* append(std::string_view name);

 private:
  void toUtf16(std::string_view name);
  std::uint8_t* startBlock(std::size_t atLeast);

  static constexpr std::size_t blockSize = 1 << 20;

  const UCollator* collator_;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::uint8_t* free_ = nullptr;
  std::size_t room_ = 0;
  std::vector<UChar> utf16_ = std::vector<UChar>(512);
  std::int32_t utf16Length_ = 0;
};

}  // namespace tallyrix::platform
