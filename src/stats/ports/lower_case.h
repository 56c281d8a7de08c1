// SPDX-License-Identifier: MIT
// What the tally needs of the platform's text handling: an extension lower-cased the way
// the system lower-cases names, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::stats {

class LowerCasing {
 public:
  virtual ~LowerCasing() = default;

  // Appends `text` lower-cased to `out`; bytes that are not valid UTF-8 are kept.
  virtual void appendLowerCase(std::string_view text, std::string& out) const = 0;
};

}  // namespace tallyrix::stats
