#include "sort_key_arena.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace tallyrix::platform {

const std::uint8_t* SortKeyArena::append(std::string_view name) {
  toUtf16(name);
  for (;;) {
    const auto room = static_cast<std::int32_t>(std::min<std::size_t>(room_, INT32_MAX));
    const std::int32_t needed =
        ucol_getSortKey(collator_, utf16_.data(), utf16Length_, free_, room);
    if (needed <= 0) throw std::runtime_error("ICU could not make a sort key");
    if (needed <= room) {
      const std::uint8_t* key = free_;
      free_ += needed;
      room_ -= static_cast<std::size_t>(needed);
      return key;
    }
    startBlock(static_cast<std::size_t>(needed));
  }
}

std::uint8_t* SortKeyArena::startBlock(std::size_t atLeast) {
  const std::size_t size = std::max(atLeast, blockSize);
  blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
  free_ = blocks_.back().get();
  room_ = size;
  return free_;
}

void SortKeyArena::toUtf16(std::string_view name) {
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8WithSub(utf16_.data(), static_cast<std::int32_t>(utf16_.size()), &length,
                         name.data(), static_cast<std::int32_t>(name.size()), 0xFFFD, nullptr,
                         &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || static_cast<std::size_t>(length) > utf16_.size()) {
      utf16_.resize(static_cast<std::size_t>(length) + 1);
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not convert a name to UTF-16");
    utf16Length_ = length;
    return;
  }
}

}  // namespace tallyrix::platform
