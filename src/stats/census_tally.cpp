// SPDX-License-Identifier: MIT
#include "stats/census_tally.h"

#include <algorithm>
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

// Keeps the least of the keys met so far.
void keepLeast(std::string& least, bool& met, const std::string& key) {
  if (!met || key < least) least = key;
  met = true;
}

}  // namespace

std::string CensusTally::lowerCased(std::string_view text) const {
  std::string key;
  lowerCasing_->appendLowerCase(text, key);
  return key;
}

void CensusTally::count(std::string_view name) {
  ++spellingOf(extensionOf(name)).count;
  ++entryCount_;
}

void CensusTally::count(std::string_view name, const EntryStatus& status) {
  const std::string_view extension = extensionOf(name);
  Spelling& spelling = spellingOf(extension);
  ++spelling.count;
  ++entryCount_;
  const FileSizes sizes{status.apparentBytes, status.allocatedBytes};
  // A file with one name, met by it: the only way to it the census knows of.
  if (status.links < 2 && !status.throughLink) {
    spelling.sizes += sizes;
    return;
  }
  Shared met;
  met.severalNames = status.links >= 2;
  met.sizes = sizes;
  if (status.throughLink) {
    met.linkKey = lowerCased(extension);
    met.linkMet = true;
    met.homeFolder = status.homeFolder;
  } else {
    met.ownKey = lowerCased(extension);
    met.ownNameMet = true;
  }
  note(status.file, met);
}

void CensusTally::note(const FileIdentity& file, const Shared& met) {
  const auto [at, added] = shared_.try_emplace(file, met);
  if (added) return;
  Shared& known = at->second;
  if (met.ownNameMet) keepLeast(known.ownKey, known.ownNameMet, met.ownKey);
  if (met.linkMet) keepLeast(known.linkKey, known.linkMet, met.linkKey);
  known.severalNames |= met.severalNames;
  if (!known.homeFolder) known.homeFolder = met.homeFolder;
}

void CensusTally::mergeFrom(const CensusTally& other) {
  for (const Spelling& theirs : other.spellings_) {
    Spelling& ours = spellingOf(other.textOf(theirs));
    ours.count += theirs.count;
    ours.sizes += theirs.sizes;
  }
  for (const auto& [file, met] : other.shared_) note(file, met);
  entryCount_ += other.entryCount_;
}

void CensusTally::settleLinkTargets(const FolderRead& folderRead) {
  std::erase_if(shared_, [&](const auto& entry) {
    const Shared& shared = entry.second;
    return !shared.severalNames && shared.homeFolder && folderRead(*shared.homeFolder);
  });
}

const std::string& CensusTally::keyOf(const Shared& shared) {
  return shared.ownNameMet ? shared.ownKey : shared.linkKey;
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
  for (const auto& [file, shared] : shared_) rowFor(keyOf(shared)).sizes += shared.sizes;
  return figures;
}

std::vector<CensusTally::SizedOnce> CensusTally::filesWithSeveralNames() const {
  std::vector<SizedOnce> files;
  for (const auto& [file, shared] : shared_) {
    if (shared.severalNames) files.push_back({file, keyOf(shared), shared.sizes});
  }
  std::sort(files.begin(), files.end(),
            [](const SizedOnce& a, const SizedOnce& b) { return a.file < b.file; });
  return files;
}

CensusTally::Spelling& CensusTally::spellingOf(std::string_view extension) {
  index_.makeRoomFor(spellings_.size() + 1,
                     [this](std::size_t position) { return spellings_[position].hash; });
  const std::uint64_t hash = hashOf(extension);
  const SlotIndex::Probe probe = index_.find(hash, [&](std::size_t position) {
    const Spelling& spelling = spellings_[position];
    return spelling.hash == hash && textOf(spelling) == extension;
  });
  if (probe.found) return spellings_[probe.position];
  if (spellingBytes_.size() + extension.size() > UINT32_MAX) {
    throw std::length_error("too many distinct extensions to count");
  }
  const auto offset = static_cast<std::uint32_t>(spellingBytes_.size());
  spellingBytes_.append(extension);
  spellings_.push_back({offset, static_cast<std::uint32_t>(extension.size()), hash, 0, {}});
  index_.place(probe, spellings_.size() - 1);
  return spellings_.back();
}

}  // namespace tallyrix::stats
