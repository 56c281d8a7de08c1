#include "collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tallyrix::platform {

namespace {

// Writes ICU sort keys of UTF-8 names, one after another, into one growing buffer.
// Ill-formed UTF-8 becomes U+FFFD for the key only; the names themselves are untouched.
class SortKeyArena {
 public:
  explicit SortKeyArena(const UCollator* collator) : collator_(collator) {}

  void reserve(std::size_t bytes) { keys_.resize(bytes); }

  // Appends the key of `name` (with its terminating zero) and returns its offset.
  std::size_t append(std::string_view name) {
    toUtf16(name);
    const std::size_t offset = used_;
    for (;;) {
      const std::size_t room = keys_.size() - used_;
      const auto needed = static_cast<std::size_t>(ucol_getSortKey(
          collator_, utf16_.data(), static_cast<std::int32_t>(utf16Length_), keys_.data() + used_,
          static_cast<std::int32_t>(std::min<std::size_t>(room, INT32_MAX))));
      if (needed == 0) throw std::runtime_error("ICU could not make a sort key");
      if (needed <= room) {
        used_ += needed;
        return offset;
      }
      keys_.resize(std::max(keys_.size() * 2, used_ + needed));
    }
  }

  const std::uint8_t* at(std::size_t offset) const { return keys_.data() + offset; }

 private:
  void toUtf16(std::string_view name) {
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
      utf16Length_ = static_cast<std::size_t>(length);
      return;
    }
  }

  const UCollator* collator_;
  std::vector<std::uint8_t> keys_;
  std::size_t used_ = 0;
  std::vector<UChar> utf16_ = std::vector<UChar>(512);
  std::size_t utf16Length_ = 0;
};

// One name to sort: the first eight bytes of its key inline, so that most comparisons
// never touch the key buffer.
struct SortEntry {
  std::uint64_t keyPrefix;
  std::size_t keyOffset;
  std::uint32_t index;
};

std::uint64_t prefixOf(const std::uint8_t* key) {
  // ICU sort keys hold no zero byte but their terminator.
  std::uint64_t prefix = 0;
  int taken = 0;
  for (; taken < 8 && key[taken] != 0; ++taken) prefix = (prefix << 8) | key[taken];
  return prefix << (8 * (8 - taken));
}

int compareKeys(const SortKeyArena& keys, const SortEntry& a, const SortEntry& b) {
  if (a.keyPrefix != b.keyPrefix) return a.keyPrefix < b.keyPrefix ? -1 : 1;
  if ((a.keyPrefix & 0xFF) == 0) return 0;  // both keys ended within the prefix
  return std::strcmp(reinterpret_cast<const char*>(keys.at(a.keyOffset + 8)),
                     reinterpret_cast<const char*>(keys.at(b.keyOffset + 8)));
}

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

  std::vector<std::uint32_t> order(count);
  {
    SortKeyArena keys(collator_.get());
    keys.reserve(names.byteCount() * 2 + count * 8);
    std::vector<SortEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
      entries[i] = {0, keys.append(names[i]), static_cast<std::uint32_t>(i)};
    }
    for (SortEntry& entry : entries) entry.keyPrefix = prefixOf(keys.at(entry.keyOffset));

    std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
      if (const int byKey = compareKeys(keys, a, b); byKey != 0) return byKey < 0;
      return names[a.index] < names[b.index];
    });
    for (std::size_t i = 0; i < count; ++i) order[i] = entries[i].index;
  }  // the keys are freed before the names are copied

  NameList sorted;
  sorted.reserve(count, names.byteCount());
  for (const std::uint32_t index : order) sorted.append(names[index]);
  swap(names, sorted);
}

bool Collation::less(std::string_view a, std::string_view b) const {
  SortKeyArena keys(collator_.get());
  const std::size_t keyA = keys.append(a);
  const std::size_t keyB = keys.append(b);
  const int order = std::strcmp(reinterpret_cast<const char*>(keys.at(keyA)),
                                reinterpret_cast<const char*>(keys.at(keyB)));
  return order != 0 ? order < 0 : a < b;
}

}  // namespace tallyrix::platform
