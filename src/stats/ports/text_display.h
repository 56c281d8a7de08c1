// SPDX-License-Identifier: MIT
// A control that shows one line of text, such as the summary strip.
#pragma once

#include <string>

namespace tallyrix::stats {

class TextDisplay {
 public:
  virtual ~TextDisplay() = default;
  virtual void setText(const std::string& text) = 0;
};

}  // namespace tallyrix::stats
