// SPDX-License-Identifier: MIT
#include "stats/census_tally.h"

#include <cstring>
#include <stdexcept>

#include "stats/summary_texts.h"

namespace tallyrix::stats {

namespace {

// Extensions are a few bytes long and the walk hashes one per entry: eight bytes at a
// time, mixed by multiplication, is plenty to spread a few thousand of them.
std::uint64_t hashOf(std::string_view text) {
  constexpr std::uint64_t multiplier = 0x9e3779b97f4a7c15ull;
  std::uint64_t hash = text.size() * multiplier;
  while (!text.empty()) {
    std::uint64_t chunk = 0;
    const std::size_t taken = text.size() < 8 ? text.size() : 8;
    std::memcpy(&chunk, text.data(), taken);
    hash = (hash ^ chunk) * multiplier;
    hash ^= hash >> 29;
    text.remove_prefix(taken);
  }
  return hash;
}

}  // namespace

std::string CensusTally::lowerCased(std::string_view text) const {
  std::string key;
  lowerCasing_->appendLowerCase(text, key);
  return key;
}

void CensusTally::countName(std::string_view name) {
  ++spellingOf(extensionOf(name)).count;
  ++entryCount_;
}

void CensusTally::countName(std::string_view name, const FileSizes& sizes) {
  Spelling& spelling = spellingOf(extensionOf(name));
  ++spelling.count;
  spelling.sizes += sizes;
  ++entryCount_;
}

void CensusTally::countLinkedName(std::string_view name, const FileSizes& sizes,
                                  FileIdentity file) {
  const std::string_view extension = extensionOf(name);
  ++spellingOf(extension).count;
  ++entryCount_;
  noteLinkedFile(file, lowerCased(extension), sizes);
}

void CensusTally::noteLinkedFile(FileIdentity file, std::string key, const FileSizes& sizes) {
  const auto known = linkedFiles_.find(file);
  if (known == linkedFiles_.end()) {
    linkedFiles_.emplace(file, LinkedFile{std::move(key), sizes});
  } else if (key < known->second.key) {
    known->second.key = std::move(key);
  }
}

void CensusTally::mergeFrom(const CensusTally& other) {
  for (const Spelling& theirs : other.spellings_) {
    Spelling& ours = spellingOf(other.textOf(theirs));
    ours.count += theirs.count;
    ours.sizes += theirs.sizes;
  }
  for (const auto& [file, linked] : other.linkedFiles_) {
    noteLinkedFile(file, linked.key, linked.sizes);
  }
  entryCount_ += other.entryCount_;
}

std::vector<CensusTally::KeyFigures> CensusTally::figuresByKey() const {
  std::vector<KeyFigures> figures;
  std::unordered_map<std::string, std::size_t> rowOfKey;
  const auto rowFor = [&](std::string key) -> KeyFigures& {
    const auto [at, added] = rowOfKey.try_emplace(key, figures.size());
    if (added) figures.push_back({std::move(key), 0, {}});
    return figures[at->second];
  };
  for (const Spelling& spelling : spellings_) {
    KeyFigures& row = rowFor(lowerCased(textOf(spelling)));
    row.count += spelling.count;
    row.sizes += spelling.sizes;
  }
  for (const auto& [file, linked] : linkedFiles_) rowFor(linked.key).sizes += linked.sizes;
  return figures;
}

CensusTally::Spelling& CensusTally::spellingOf(std::string_view extension) {
  if ((spellings_.size() + 1) * 2 > slots_.size()) growSlots();
  const std::uint64_t hash = hashOf(extension);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0) return insert(extension, hash, slot);
    Spelling& spelling = spellings_[entry - 1];
    if (spelling.hash == hash && textOf(spelling) == extension) return spelling;
  }
}

CensusTally::Spelling& CensusTally::insert(std::string_view extension, std::uint64_t hash,
                                           std::size_t slot) {
  if (spellingBytes_.size() + extension.size() > UINT32_MAX) {
    throw std::length_error("too many distinct extensions to count");
  }
  const auto offset = static_cast<std::uint32_t>(spellingBytes_.size());
  spellingBytes_.append(extension);
  spellings_.push_back({offset, static_cast<std::uint32_t>(extension.size()), hash, 0, {}});
  slots_[slot] = static_cast<std::uint32_t>(spellings_.size());
  return spellings_.back();
}

void CensusTally::growSlots() {
  std::vector<std::uint32_t> grown(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = grown.size() - 1;
  for (std::size_t i = 0; i < spellings_.size(); ++i) {
    std::size_t slot = spellings_[i].hash & mask;
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = static_cast<std::uint32_t>(i + 1);
  }
  slots_.swap(grown);
}

}  // namespace tallyrix::stats
