// SPDX-License-Identifier: MIT
// A compact list of byte strings (file names), all kept in one buffer: a folder of a
// million files costs its names' bytes plus one offset per name.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace tallyrix::platform {

class NameList {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

  std::string_view operator[](std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return {bytes_.data() + begin, ends_[index] - begin};
  }

  // Adds the name, or nothing where memory runs out: stray bytes would join the next name.
  void append(std::string_view name) {
    ends_.push_back(bytes_.size() + name.size());
    try {
      bytes_.insert(bytes_.end(), name.begin(), name.end());
    } catch (...) {
      ends_.pop_back();
      throw;
    }
  }

  void reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(names);
    bytes_.reserve(bytes);
  }

  std::size_t byteCount() const { return bytes_.size(); }

  // For a list written by several threads at once: makes it `names` names of `bytes`
  // bytes in all, each of which is then written once with put().
  void resizeForPut(std::size_t names, std::size_t bytes) {
    ends_.resize(names);
    bytes_.resize(bytes);
  }
  // Writes name `index` from byte `at` on, where the name before it ends.
  void put(std::size_t index, std::size_t at, std::string_view name) {
    std::memcpy(bytes_.data() + at, name.data(), name.size());
    ends_[index] = at + name.size();
  }

  void clear() {
    bytes_.clear();
    ends_.clear();
  }

  friend void swap(NameList& a, NameList& b) noexcept {
    a.bytes_.swap(b.bytes_);
    a.ends_.swap(b.ends_);
  }

 private:
  std::vector<char> bytes_;
  std::vector<std::size_t> ends_;
};

// A folder that grows while it is read can hand the same entry over twice. Sorted, the
// copies lie side by side (equal bytes collate equal, and ties go by bytes): this keeps
// the first of each run.
inline void dropRepeatedNames(NameList& sorted) {
  std::size_t first = 1;
  while (first < sorted.size() && sorted[first] != sorted[first - 1]) ++first;
  if (first >= sorted.size()) return;
  NameList unique;
  unique.reserve(sorted.size(), sorted.byteCount());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || sorted[i] != sorted[i - 1]) unique.append(sorted[i]);
  }
  swap(sorted, unique);
}

}  // namespace tallyrix::platform
