// SPDX-License-Identifier: MIT
#include "platform/text/key_sort.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tallyrix::platform {

namespace {

// Eight key bytes from `depth` on, big-endian, zero after the key's end. The caller knows
// that the key does not end before `depth`.
std::uint64_t keyWord(const std::uint8_t* key, std::size_t depth) {
  std::uint64_t word = 0;
  int taken = 0;
  for (const std::uint8_t* at = key + depth; taken < 8 && *at != 0; ++at, ++taken) {
    word = (word << 8) | *at;
  }
  return taken == 0 ? 0 : word << (8 * (8 - taken));
}

bool endsKey(std::uint64_t word) { return (word & 0xFF) == 0; }

class KeySorter {
 public:
  KeySorter(const SortKeyArena& keys, const EqualKeysOrder& equalKeysOrder)
      : keys_(keys), equalKeysOrder_(equalKeysOrder) {}

  void sort(KeyedName* begin, KeyedName* end, std::size_t depth) {
    while (end - begin > 1) {
      if (end - begin < 16) {
        insertionSort(begin, end, depth);
        return;
      }
      const std::uint64_t pivot = medianCache(begin, end);
      // Three ways: [begin, less) below the pivot, [less, more) equal, [more, end) above.
      KeyedName* less = begin;
      KeyedName* more = end;
      for (KeyedName* at = begin; at < more;) {
        if (at->cache < pivot) {
          std::swap(*less++, *at++);
        } else if (at->cache > pivot) {
          std::swap(*at, *--more);
        } else {
          ++at;
        }
      }
      sortEqualRun(less, more, pivot, depth);
      // Recurse into the smaller side, loop on the larger, to keep the stack shallow.
      if (less - begin < end - more) {
        sort(begin, less, depth);
        begin = more;
      } else {
        sort(more, end, depth);
        end = less;
      }
    }
  }

 private:
  // Every entry of the run has the same eight bytes at `depth`.
  void sortEqualRun(KeyedName* begin, KeyedName* end, std::uint64_t word, std::size_t depth) {
    if (end - begin < 2) return;
    if (endsKey(word)) {
      equalKeysOrder_(begin, end);
      return;
    }
    for (KeyedName* at = begin; at < end; ++at) at->cache = keyWord(keys_.key(at->key), depth + 8);
    sort(begin, end, depth + 8);
  }

  int compare(const KeyedName& a, const KeyedName& b, std::size_t depth) const {
    if (a.cache != b.cache) return a.cache < b.cache ? -1 : 1;
    if (endsKey(a.cache)) return 0;
    return std::strcmp(reinterpret_cast<const char*>(keys_.key(a.key) + depth + 8),
                       reinterpret_cast<const char*>(keys_.key(b.key) + depth + 8));
  }

  // Sorts a short range by key, then hands each run of equal keys on.
  void insertionSort(KeyedName* begin, KeyedName* end, std::size_t depth) {
    for (KeyedName* at = begin + 1; at < end; ++at) {
      for (KeyedName* back = at; back > begin && compare(*back, *(back - 1), depth) < 0; --back) {
        std::swap(*back, *(back - 1));
      }
    }
    for (KeyedName* run = begin; run < end;) {
      KeyedName* runEnd = run + 1;
      while (runEnd < end && compare(*run, *runEnd, depth) == 0) ++runEnd;
      if (runEnd - run > 1) equalKeysOrder_(run, runEnd);
      run = runEnd;
    }
  }

  static std::uint64_t medianCache(const KeyedName* begin, const KeyedName* end) {
    const std::uint64_t a = begin->cache;
    const std::uint64_t b = begin[(end - begin) / 2].cache;
    const std::uint64_t c = (end - 1)->cache;
    if (a < b) return b < c ? b : (a < c ? c : a);
    return a < c ? a : (b < c ? c : b);
  }

  const SortKeyArena& keys_;
  const EqualKeysOrder& equalKeysOrder_;
};

}  // namespace

std::uint64_t keyPrefix(const std::uint8_t* key) { return keyWord(key, 0); }

void sortByKeys(std::vector<KeyedName>& entries, const SortKeyArena& keys,
                const EqualKeysOrder& equalKeysOrder) {
  sortByKeys(entries.data(), entries.data() + entries.size(), keys, equalKeysOrder);
}

void sortByKeys(KeyedName* begin, KeyedName* end, const SortKeyArena& keys,
                const EqualKeysOrder& equalKeysOrder) {
  for (KeyedName* entry = begin; entry < end; ++entry)
    entry->cache = keyWord(keys.key(entry->key), 0);
  KeySorter(keys, equalKeysOrder).sort(begin, end, 0);
}

}  // namespace tallyrix::platform
