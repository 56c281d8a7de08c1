#include "platform/collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/key_sort.h"
#include "platform/sort_key_arena.h"

namespace tallyrix::platform {

namespace {

// Orders names whose primary keys are equal by their full keys, then by their bytes.
void orderByFullKeys(KeyedName* begin, KeyedName* end, const NameList& names,
                     SortKeyArena& fullKeys) {
  for (KeyedName* entry = begin; entry < end; ++entry) {
    entry->key = fullKeys.append(names[entry->index]);
  }
  std::sort(begin, end, [&](const KeyedName& a, const KeyedName& b) {
    const int order = std::strcmp(reinterpret_cast<const char*>(fullKeys.key(a.key)),
                                  reinterpret_cast<const char*>(fullKeys.key(b.key)));
    return order != 0 ? order < 0 : names[a.index] < names[b.index];
  });
}

constexpr std::size_t asciiTableFromNames = 30000;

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
  if (count < 2) return;
  if (count > UINT32_MAX) throw std::length_error("too many names to sort");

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
