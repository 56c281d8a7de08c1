// SPDX-License-Identifier: MIT
#include "platform/text/collation.h"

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

#include "platform/text/key_sort.h"
#include "platform/text/sort_key_arena.h"
#include "platform/threads/workers.h"

namespace tallyrix::platform {

namespace {

int compareKeys(const std::uint8_t* a, const std::uint8_t* b) {
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// Orders names whose primary keys are equal by their full keys, then by their bytes. The
// full key goes where the sort kept its cache. `names[entry.index]` is an entry's name.
template <typename Names>
void orderByFullKeys(KeyedName* begin, KeyedName* end, const Names& names, SortKeyArena& fullKeys) {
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

}  // namespace

// `count` names of a list from its index `first` on, which are those from `start` on in
// the order of all the runs together: an entry's index is its place in that order.
struct Collation::NameRun {
  const NameList* names;
  std::size_t first;
  std::size_t start;
  std::size_t count;

  std::string_view operator[](std::size_t index) const { return (*names)[first + index - start]; }
};

namespace {

// Runs sorted on their own threads, merged by the same total order: primary keys (their
// first eight bytes, cached in the entries, then the rest), then full keys (made here,
// for the names whose primary keys tie across runs), then bytes.
template <typename Run>
class RunMerger {
 public:
  RunMerger(const std::vector<Run>& runs, const std::vector<const SortKeyArena*>& runKeys,
            const UCollator* fullCollator)
      : runs_(runs), runKeys_(runKeys), fullKeys_(fullCollator) {}

  // True where `a`, of run `runA`, goes before `b`, of run `runB`.
  bool before(const KeyedName& a, std::size_t runA, const KeyedName& b, std::size_t runB) {
    if (a.cache != b.cache) return a.cache < b.cache;
    // Equal prefixes that end their keys are equal keys; no key has a zero byte inside.
    if ((a.cache & 0xFF) != 0) {
      const int primary =
          compareKeys(runKeys_[runA]->key(a.key) + 8, runKeys_[runB]->key(b.key) + 8);
      if (primary != 0) return primary < 0;
    }
    const int full = compareKeys(fullKey(a, runA), fullKey(b, runB));
    return full != 0 ? full < 0 : runs_[runA][a.index] < runs_[runB][b.index];
  }

 private:
  const std::uint8_t* fullKey(const KeyedName& entry, std::size_t run) {
    auto [at, added] = fullKeyOf_.try_emplace(entry.index, 0);
    if (added) at->second = fullKeys_.append(runs_[run][entry.index]);
    return fullKeys_.key(at->second);
  }

  const std::vector<Run>& runs_;
  const std::vector<const SortKeyArena*>& runKeys_;
  SortKeyArena fullKeys_;
  std::unordered_map<std::uint32_t, SortKeyArena::KeyRef> fullKeyOf_;
};

// Where a name of the merged order comes from.
struct MergedName {
  std::uint32_t run;
  std::uint32_t index;
};

// What is left to merge of one run: its entries [next, end).
struct RunHead {
  std::size_t next;
  std::size_t end;
  std::uint32_t run;
};

// Merges the entries the heads hold into `out`, in order; the number of their names' bytes.
template <typename Run>
std::size_t mergeRuns(std::vector<RunHead> heads, const std::vector<KeyedName>& entries,
                      const std::vector<Run>& runs, RunMerger<Run>& merger, MergedName* out) {
  std::erase_if(heads, [](const RunHead& head) { return head.next == head.end; });
  // A heap with the least head on top.
  const auto later = [&](const RunHead& a, const RunHead& b) {
    return merger.before(entries[b.next], b.run, entries[a.next], a.run);
  };
  std::make_heap(heads.begin(), heads.end(), later);
  std::size_t bytes = 0;
  while (!heads.empty()) {
    RunHead& top = heads.front();
    const Run& run = runs[top.run];
    const std::uint32_t index = entries[top.next].index;
    *out++ = {top.run, static_cast<std::uint32_t>(index - run.start)};
    bytes += run[index].size();
    if (++top.next == top.end) {
      std::pop_heap(heads.begin(), heads.end(), later);
      heads.pop_back();
      continue;
    }
    // The top's run moved on: it sinks below the heads that now go before it.
    for (std::size_t at = 0;;) {
      std::size_t child = 2 * at + 1;
      if (child >= heads.size()) break;
      if (child + 1 < heads.size() && later(heads[child], heads[child + 1])) ++child;
      if (!later(heads[at], heads[child])) break;
      std::swap(heads[at], heads[child]);
      at = child;
    }
  }
  return bytes;
}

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

// Each thread keys and sorts runs of the names with collators of its own; the runs are
// then merged into the order one thread gives, byte for byte.
void Collation::sortOnThreads(NameList& names, unsigned threads) const {
  const std::size_t count = names.size();
  const std::size_t runLength = (count + threads - 1) / threads;
  std::vector<NameRun> runs;
  for (std::size_t start = 0; start < count; start += runLength) {
    runs.push_back({&names, start, start, std::min(runLength, count - start)});
  }
  NameList sorted = sortRuns(runs, threads);
  swap(names, sorted);
}

NameList Collation::sortedTogether(std::vector<NameList> parts) const {
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (const NameList& part : parts) {
    count += part.size();
    bytes += part.byteCount();
  }
  const auto threads = static_cast<unsigned>(
      std::min<std::size_t>({workers::cores(), mostSortThreads, parts.size()}));
  if (parts.size() > 1 && threads > 1 && count >= severalThreadsFromNames) {
    if (count > UINT32_MAX) throw std::length_error("too many names to sort");
    std::vector<NameRun> runs;
    std::size_t start = 0;
    for (const NameList& part : parts) {
      runs.push_back({&part, 0, start, part.size()});
      start += part.size();
    }
    return sortRuns(runs, threads);
  }
  if (parts.empty()) return {};
  NameList all;
  if (parts.size() == 1) {
    swap(all, parts.front());
  } else {
    all.reserve(count, bytes);
    for (NameList& part : parts) {
      for (std::size_t i = 0; i < part.size(); ++i) all.append(part[i]);
      part = NameList();  // each part goes once it is copied
    }
  }
  sort(all);
  return all;
}

NameList Collation::sortRuns(const std::vector<NameRun>& runs, unsigned threads) const {
  const std::size_t count = runs.empty() ? 0 : runs.back().start + runs.back().count;
  const AsciiPrimaryKeys* asciiKeys = count >= asciiTableFromNames ? asciiPrimaryKeys() : nullptr;
  std::vector<Collation> clones;
  clones.reserve(runs.size());
  for (std::size_t run = 0; run < runs.size(); ++run) clones.push_back(clone());
  std::vector<std::unique_ptr<SortKeyArena>> runKeys(runs.size());
  std::vector<KeyedName> entries(count);
  // The merge's segments: where each starts in the merged order and in its names' bytes.
  const std::size_t segments = std::min<std::size_t>(threads, runs.size());
  std::vector<std::size_t> cuts;
  std::vector<std::size_t> segmentStarts(segments + 1, 0);
  std::vector<std::size_t> segmentBytes(segments + 1, 0);
  std::vector<MergedName> merged(count);
  {
    workers::parallelFor(runs.size(), threads, [&](std::size_t r) {
      const NameRun& run = runs[r];
      const Collation& own = clones[r];
      auto keys = std::make_unique<SortKeyArena>(own.primaryCollator_.get(), asciiKeys);
      KeyedName* const begin = entries.data() + run.start;
      KeyedName* const end = begin + run.count;
      for (std::size_t i = run.start; i < run.start + run.count; ++i) {
        entries[i] = {keys->append(run[i]), static_cast<std::uint32_t>(i)};
      }
      SortKeyArena fullKeys(own.collator_.get());
      sortByKeys(begin, end, *keys,
                 [&](KeyedName* from, KeyedName* to) { orderByFullKeys(from, to, run, fullKeys); });
      // The merge compares the primary keys' first bytes where the sort left its own.
      for (KeyedName* entry = begin; entry < end; ++entry) {
        entry->cache = keyPrefix(keys->key(entry->key));
      }
      runKeys[r] = std::move(keys);
    });

    std::vector<const SortKeyArena*> keysOfRuns;
    for (const auto& keys : runKeys) keysOfRuns.push_back(keys.get());

    // The merge is cut into segments of the whole order, merged each on a thread of its
    // own: at entries of the longest run spaced evenly, and in every run before its first
    // entry that does not go before the cut's entry.
    cuts.assign((segments + 1) * runs.size(), 0);
    const auto cut = [&](std::size_t segment, std::size_t run) -> std::size_t& {
      return cuts[segment * runs.size() + run];
    };
    std::size_t longest = 0;
    for (std::size_t run = 0; run < runs.size(); ++run) {
      if (runs[run].count > runs[longest].count) longest = run;
      cut(0, run) = runs[run].start;
      cut(segments, run) = runs[run].start + runs[run].count;
    }
    RunMerger<NameRun> cutter(runs, keysOfRuns, collator_.get());
    for (std::size_t segment = 1; segment < segments; ++segment) {
      const KeyedName& at = entries[runs[longest].start + runs[longest].count * segment / segments];
      for (std::size_t run = 0; run < runs.size(); ++run) {
        cut(segment, run) = static_cast<std::size_t>(
            std::partition_point(
                entries.begin() + static_cast<std::ptrdiff_t>(cut(segment - 1, run)),
                entries.begin() + static_cast<std::ptrdiff_t>(cut(segments, run)),
                [&](const KeyedName& entry) { return cutter.before(entry, run, at, longest); }) -
            entries.begin());
      }
    }
    for (std::size_t segment = 0; segment < segments; ++segment) {
      for (std::size_t run = 0; run < runs.size(); ++run) {
        segmentStarts[segment + 1] += cut(segment + 1, run) - cut(segment, run);
      }
      segmentStarts[segment + 1] += segmentStarts[segment];
    }
    workers::parallelFor(segments, threads, [&](std::size_t segment) {
      std::vector<RunHead> heads;
      for (std::size_t run = 0; run < runs.size(); ++run) {
        heads.push_back(
            {cut(segment, run), cut(segment + 1, run), static_cast<std::uint32_t>(run)});
      }
      RunMerger<NameRun> merger(runs, keysOfRuns, clones[segment].collator_.get());
      segmentBytes[segment + 1] = mergeRuns(std::move(heads), entries, runs, merger,
                                            merged.data() + segmentStarts[segment]);
    });
    std::vector<KeyedName>().swap(entries);
  }  // the keys are freed before the names are copied
  runKeys.clear();

  for (std::size_t segment = 0; segment < segments; ++segment) {
    segmentBytes[segment + 1] += segmentBytes[segment];
  }
  NameList sorted;
  sorted.resizeForPut(count, segmentBytes[segments]);
  workers::parallelFor(segments, threads, [&](std::size_t segment) {
    std::size_t at = segmentBytes[segment];
    for (std::size_t i = segmentStarts[segment]; i < segmentStarts[segment + 1]; ++i) {
      const NameRun& run = runs[merged[i].run];
      const std::string_view name = (*run.names)[run.first + merged[i].index];
      sorted.put(i, at, name);
      at += name.size();
    }
  });
  return sorted;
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
