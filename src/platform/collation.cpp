// SPDX-License-Identifier: MIT
#include "platform/collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/key_sort.h"
#include "platform/sort_key_arena.h"
#include "platform/workers.h"

namespace tallyrix::platform {

namespace {

int compareKeys(const std::uint8_t* a, const std::uint8_t* b) {
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// Orders names whose primary keys are equal by their full keys, then by their bytes. The
// full key goes where the sort kept its cache; the primary key stays, for a merge.
void orderByFullKeys(KeyedName* begin, KeyedName* end, const NameList& names,
                     SortKeyArena& fullKeys) {
  for (KeyedName* entry = begin; entry < end; ++entry) {
    entry->cache = fullKeys.append(names[entry->index]);
  }
  std::sort(begin, end, [&](const KeyedName& a, const KeyedName& b) {
    const int order = compareKeys(fullKeys.key(static_cast<SortKeyArena::KeyRef>(a.cache)),
                                  fullKeys.key(static_cast<SortKeyArena::KeyRef>(b.cache)));
    return order != 0 ? order < 0 : names[a.index] < names[b.index];
  });
}

constexpr std::size_t asciiTableFromNames = 30000;

// From this many names on, the keys are made and sorted on several threads, in runs of
// at least half as many names, and the runs merged.
constexpr std::size_t severalThreadsFromNames = 50000;
constexpr std::size_t namesPerThread = severalThreadsFromNames / 2;

// The most threads one sort uses: past it, the merge costs more than they save.
constexpr unsigned mostSortThreads = 8;

// Runs sorted on their own threads, merged by the same total order: primary keys, then
// full keys (made here, for the names whose primary keys tie across runs), then bytes.
class RunMerger {
 public:
  RunMerger(const NameList& names, const std::vector<const SortKeyArena*>& runKeys,
            std::size_t runLength, const UCollator* fullCollator)
      : names_(names), runKeys_(runKeys), runLength_(runLength), fullKeys_(fullCollator) {}

  // True where `a` goes before `b`.
  bool before(const KeyedName& a, const KeyedName& b) {
    const int primary = compareKeys(primaryKey(a), primaryKey(b));
    if (primary != 0) return primary < 0;
    const int full = compareKeys(fullKey(a), fullKey(b));
    return full != 0 ? full < 0 : names_[a.index] < names_[b.index];
  }

 private:
  const std::uint8_t* primaryKey(const KeyedName& entry) const {
    return runKeys_[entry.index / runLength_]->key(entry.key);
  }
  const std::uint8_t* fullKey(const KeyedName& entry) {
    auto [at, added] = fullKeyOf_.try_emplace(entry.index, 0);
    if (added) at->second = fullKeys_.append(names_[entry.index]);
    return fullKeys_.key(at->second);
  }

  const NameList& names_;
  const std::vector<const SortKeyArena*>& runKeys_;
  std::size_t runLength_;
  SortKeyArena fullKeys_;
  std::unordered_map<std::uint32_t, SortKeyArena::KeyRef> fullKeyOf_;
};

bool isCOrPosix(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

}  // namespace

void Collation::CollatorCloser::operator()(UCollator* collator) const { ucol_close(collator); }

struct Collation::SharedAsciiKeys {
  std::once_flag checked;
  std::optional<AsciiPrimaryKeys> keys;
};

Collation::Collation(CollatorPointer collator, CollatorPointer primaryCollator,
                     std::shared_ptr<SharedAsciiKeys> asciiKeys)
    : collator_(std::move(collator)),
      primaryCollator_(std::move(primaryCollator)),
      asciiKeys_(std::move(asciiKeys)) {}
Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;
Collation::~Collation() = default;

std::string Collation::icuLocaleIdFor(std::string_view posixLocaleName) {
  if (isCOrPosix(posixLocaleName)) return "root";
  const std::size_t cut = posixLocaleName.find_first_of(".@");
  return std::string(posixLocaleName.substr(0, cut));
}

Collation Collation::forLocale(const std::string& icuLocaleId) {
  const char* id = icuLocaleId == "root" ? "" : icuLocaleId.c_str();
  const auto open = [](const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPointer collator(ucol_open(locale, &status));
    // Falling back to the root collation here would sort in the wrong order for good.
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) collator.reset();
    return collator;
  };
  CollatorPointer collator = open(id);
  if (!collator) {
    id = "";
    collator = open(id);
  }
  CollatorPointer primaryCollator = open(id);
  if (!collator || !primaryCollator) throw std::runtime_error("ICU could not open a collator");
  ucol_setStrength(primaryCollator.get(), UCOL_PRIMARY);
  return Collation(std::move(collator), std::move(primaryCollator),
                   std::make_shared<SharedAsciiKeys>());
}

Collation Collation::clone() const {
  const auto cloneOf = [](const UCollator* original) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPointer copy(ucol_clone(original, &status));
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status) || !copy) throw std::runtime_error("ICU could not clone a collator");
    return copy;
  };
  return Collation(cloneOf(collator_.get()), cloneOf(primaryCollator_.get()), asciiKeys_);
}

Collation Collation::forUserLocale() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return forLocale(icuLocaleIdFor(value));
  }
  return forLocale("root");
}

void Collation::sort(NameList& names) const {
  const std::size_t count = names.size();
  const auto threads = static_cast<unsigned>(
      std::min<std::size_t>({workers::cores(), mostSortThreads, count / namesPerThread}));
  sort(names, count >= severalThreadsFromNames ? threads : 1);
}

void Collation::sort(NameList& names, unsigned threads) const {
  const std::size_t count = names.size();
  if (count < 2) return;
  if (count > UINT32_MAX) throw std::length_error("too many names to sort");
  if (threads > 1 && count >= 2 * threads) return sortOnThreads(names, threads);

  std::vector<KeyedName> entries(count);
  {
    // Primary keys are shorter and cheaper to make, and they already differ for nearly
    // all names; only names whose primary keys tie need their full keys.
    // The ASCII table pays for its check (some 16,000 keys from ICU) from tens of
    // thousands of names on.
    SortKeyArena keys(primaryCollator_.get(),
                      count >= asciiTableFromNames ? asciiPrimaryKeys() : nullptr);
    for (std::size_t i = 0; i < count; ++i) {
      entries[i] = {keys.append(names[i]), static_cast<std::uint32_t>(i)};
    }
    SortKeyArena fullKeys(collator_.get());
    sortByKeys(entries, keys, [&](KeyedName* begin, KeyedName* end) {
      orderByFullKeys(begin, end, names, fullKeys);
    });
  }  // the keys are freed before the names are copied

  NameList sorted;
  sorted.reserve(count, names.byteCount());
  for (const KeyedName& entry : entries) sorted.append(names[entry.index]);
  swap(names, sorted);
}

// Each thread keys and sorts a run of the names with collators of its own; the runs are
// then merged into the order one thread gives, byte for byte.
void Collation::sortOnThreads(NameList& names, unsigned threads) const {
  const std::size_t count = names.size();
  const std::size_t runLength = (count + threads - 1) / threads;
  const std::size_t runs = (count + runLength - 1) / runLength;
  const AsciiPrimaryKeys* asciiKeys = count >= asciiTableFromNames ? asciiPrimaryKeys() : nullptr;
  std::vector<Collation> clones;
  clones.reserve(runs);
  for (std::size_t run = 0; run < runs; ++run) clones.push_back(clone());
  std::vector<std::unique_ptr<SortKeyArena>> runKeys(runs);
  std::vector<KeyedName> entries(count);
  std::vector<KeyedName> merged;
  {
    workers::parallelFor(runs, threads, [&](std::size_t run) {
      const Collation& own = clones[run];
      auto keys = std::make_unique<SortKeyArena>(own.primaryCollator_.get(), asciiKeys);
      const std::size_t begin = run * runLength;
      const std::size_t end = std::min(count, begin + runLength);
      for (std::size_t i = begin; i < end; ++i) {
        entries[i] = {keys->append(names[i]), static_cast<std::uint32_t>(i)};
      }
      SortKeyArena fullKeys(own.collator_.get());
      sortByKeys(
          entries.data() + begin, entries.data() + end, *keys,
          [&](KeyedName* from, KeyedName* to) { orderByFullKeys(from, to, names, fullKeys); });
      runKeys[run] = std::move(keys);
    });

    std::vector<const SortKeyArena*> keysOfRuns;
    for (const auto& keys : runKeys) keysOfRuns.push_back(keys.get());
    RunMerger merger(names, keysOfRuns, runLength, collator_.get());
    // The heads of the runs in a heap, the least on top.
    std::vector<std::pair<std::size_t, std::size_t>> heads;  // (next, end) of each run
    for (std::size_t run = 0; run < runs; ++run) {
      heads.emplace_back(run * runLength, std::min(count, (run + 1) * runLength));
    }
    const auto later = [&](const auto& a, const auto& b) {
      return merger.before(entries[b.first], entries[a.first]);
    };
    std::make_heap(heads.begin(), heads.end(), later);
    merged.reserve(count);
    while (!heads.empty()) {
      std::pop_heap(heads.begin(), heads.end(), later);
      auto& head = heads.back();
      merged.push_back(entries[head.first]);
      if (++head.first == head.second) {
        heads.pop_back();
      } else {
        std::push_heap(heads.begin(), heads.end(), later);
      }
    }
    std::vector<KeyedName>().swap(entries);
  }  // the keys are freed before the names are copied
  runKeys.clear();

  NameList sorted;
  sorted.reserve(count, names.byteCount());
  for (const KeyedName& entry : merged) sorted.append(names[entry.index]);
  swap(names, sorted);
}

const AsciiPrimaryKeys* Collation::asciiPrimaryKeys() const {
  std::call_once(asciiKeys_->checked,
                 [&] { asciiKeys_->keys = AsciiPrimaryKeys::forCollator(primaryCollator_.get()); });
  return asciiKeys_->keys ? &*asciiKeys_->keys : nullptr;
}

bool Collation::less(std::string_view a, std::string_view b) const {
  SortKeyArena keys(collator_.get());
  const SortKeyArena::KeyRef keyA = keys.append(a);
  const SortKeyArena::KeyRef keyB = keys.append(b);
  const int order = std::strcmp(reinterpret_cast<const char*>(keys.key(keyA)),
                                reinterpret_cast<const char*>(keys.key(keyB)));
  return order != 0 ? order < 0 : a < b;
}

std::string Collation::sortKey(std::string_view text) const {
  SortKeyArena keys(collator_.get());
  return reinterpret_cast<const char*>(keys.key(keys.append(text)));
}

}  // namespace tallyrix::platform
