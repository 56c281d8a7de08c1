// SPDX-License-Identifier: MIT
#include "platform/text/sort_key_arena.h"

#include <sys/mman.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

#include "platform/sys/system_calls.h"
#include "platform/text/utf8_case.h"

namespace tallyrix::platform {

SortKeyArena::KeyRef SortKeyArena::append(std::string_view name) {
  if (asciiKeys_ != nullptr && isAscii(name)) {
    const std::size_t most = name.size() * AsciiPrimaryKeys::longestPiece + 1;
    if (room_ < most) startBlock(most);
    return take(asciiKeys_->write(name, free_));
  }
  toUtf16(name);
  for (;;) {
    const auto room = static_cast<std::int32_t>(std::min<std::size_t>(room_, INT32_MAX));
    const std::int32_t needed =
        ucol_getSortKey(collator_, utf16_.data(), utf16Length_, free_, room);
    // ICU reports a failure only as a key of no bytes (a real key has at least its
    // terminating zero), and with the arguments given here it fails only for want of
    // memory.
    if (needed <= 0) throw std::bad_alloc();
    if (needed <= room) return take(static_cast<std::size_t>(needed));
    startBlock(static_cast<std::size_t>(needed));
  }
}

// Takes the `length` bytes just written at the free end of the current block.
SortKeyArena::KeyRef SortKeyArena::take(std::size_t length) {
  const auto* start = static_cast<const std::uint8_t*>(blocks_.back().start);
  const auto offset = static_cast<KeyRef>(free_ - start);
  free_ += length;
  // A key larger than a block has a block of its own, named by offset 0.
  room_ = blocks_.back().size > blockSize ? 0 : room_ - length;
  return static_cast<KeyRef>((blocks_.size() - 1) << offsetBits) | offset;
}

SortKeyArena::~SortKeyArena() {
  for (const Block& block : blocks_) systemCalls().unmapMemory(block.start, block.size);
}

std::uint8_t* SortKeyArena::startBlock(std::size_t atLeast) {
  const std::size_t size = std::max(atLeast, blockSize);
  if (blocks_.size() == maxBlocks) throw std::length_error("too many sort keys");
  blocks_.reserve(blocks_.size() + 1);
  void* start = systemCalls().mapMemory(nullptr, size, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  blocks_.push_back({start, size});
  free_ = static_cast<std::uint8_t*>(start);
  room_ = size;
  return free_;
}

void SortKeyArena::toUtf16(std::string_view name) {
  // Most names are ASCII: each byte is its own UTF-16 unit.
  if (name.size() <= utf16_.size() && isAscii(name)) {
    std::copy(name.begin(), name.end(), utf16_.begin());
    utf16Length_ = static_cast<std::int32_t>(name.size());
    return;
  }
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
