#include "collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "key_sort.h"
#include "sort_key_arena.h"

namespace tallyrix::platform {

namespace {

bool isCOrPosix(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

}  // namespace

void Collation::CollatorCloser::operator()(UCollator* collator) const { ucol_close(collator); }

Collation::Collation(std::unique_ptr<UCollator, CollatorCloser> collator)
    : collator_(std::move(collator)) {}
Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;
Collation::~Collation() = default;

std::string Collation::icuLocaleIdFor(std::string_view posixLocaleName) {
  if (isCOrPosix(posixLocaleName)) return "root";
  const std::size_t cut = posixLocaleName.find_first_of(".@");
  return std::string(posixLocaleName.substr(0, cut));
}

Collation Collation::forLocale(const std::string& icuLocaleId) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(icuLocaleId == "root" ? "" : icuLocaleId.c_str(), &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not open a collator");
  return Collation(std::unique_ptr<UCollator, CollatorCloser>(collator));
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
  names.shrinkToFit();  // the sort's peak memory holds the names too

  std::vector<KeyedName> entries(count);
  {
    SortKeyArena keys(collator_.get());
    for (std::size_t i = 0; i < count; ++i) {
      entries[i] = {keys.append(names[i]), static_cast<std::uint32_t>(i)};
    }
    sortByKeys(entries, names);
  }  // the keys are freed before the names are copied

  NameList sorted;
  sorted.reserve(count, names.byteCount());
  for (const KeyedName& entry : entries) sorted.append(names[entry.index]);
  swap(names, sorted);
}

bool Collation::less(std::string_view a, std::string_view b) const {
  SortKeyArena keys(collator_.get());
  const std::uint8_t* keyA = keys.append(a);
  const std::uint8_t* keyB = keys.append(b);
  const int order =
      std::strcmp(reinterpret_cast<const char*>(keyA), reinterpret_cast<const char*>(keyB));
  return order != 0 ? order < 0 : a < b;
}

}  // namespace tallyrix::platform
