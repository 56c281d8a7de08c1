// SPDX-License-Identifier: MIT
// Alphabetical order of file names under ICU collation for the user's locale, with
// byte order breaking ties, so that the order is total and repeatable.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/ascii_primary_keys.h"
#include "platform/text/name_list.h"

struct UCollator;

namespace tallyrix::platform {

class Collation {
 public:
  // The collation of the locale named by LC_ALL, else LC_COLLATE, else LANG; the C and
  // POSIX locales, or none, give the root collation.
  static Collation forUserLocale();

  // An ICU locale id such as "ru_RU"; "" or "root" gives the root collation.
  static Collation forLocale(const std::string& icuLocaleId);

  // The ICU locale id for a POSIX locale name ("ru_RU.UTF-8" gives "ru_RU").
  static std::string icuLocaleIdFor(std::string_view posixLocaleName);

  Collation(Collation&&) noexcept;
  Collation& operator=(Collation&&) noexcept;
  ~Collation();

  // The same collation for another thread: ICU's collators are used by one thread at a
  // time. Cheap; the ASCII key table is shared.
  Collation clone() const;

  // Puts the names in collation order. Each name's sort key is computed once. A big
  // folder's names are keyed and sorted on several threads, in the same order.
  void sort(NameList& names) const;
  // The same on up to `threads` threads.
  void sort(NameList& names, unsigned threads) const;

  // The names of all `parts` together, in collation order. Parts big enough (a big
  // folder read in shares) are each keyed and sorted on a thread of their own and merged,
  // without copying the names more than once.
  NameList sortedTogether(std::vector<NameList> parts) const;

  bool less(std::string_view a, std::string_view b) const;

  // The sort key of `text`, without its terminating zero: keys compare as byte strings
  // in the collation's order (texts that collate equal have equal keys).
  std::string sortKey(std::string_view text) const;

 private:
  struct CollatorCloser {
    void operator()(UCollator* collator) const;
  };
  using CollatorPointer = std::unique_ptr<UCollator, CollatorCloser>;
  // Worked out on the first large sort, as the check behind it costs some milliseconds;
  // by whichever clone gets there first.
  struct SharedAsciiKeys;

  Collation(CollatorPointer collator, CollatorPointer primaryCollator,
            std::shared_ptr<SharedAsciiKeys> asciiKeys);

  // Names that one thread keys and sorts (defined with the sort).
  struct NameRun;

  const AsciiPrimaryKeys* asciiPrimaryKeys() const;
  void sortOnThreads(NameList& names, unsigned threads) const;
  // The names of `runs` in order, each run sorted on a thread, merged on several.
  NameList sortRuns(const std::vector<NameRun>& runs, unsigned threads) const;

  CollatorPointer collator_;
  // The same collation at primary strength only, for the sort's first pass.
  CollatorPointer primaryCollator_;
  std::shared_ptr<SharedAsciiKeys> asciiKeys_;
};

}  // namespace tallyrix::platform
