// SPDX-License-Identifier: MIT
// The logic's whole library linked with nothing but the standard library and a
// lower-casing of its own: a call to the platform or to ICU anywhere in it leaves a symbol
// undefined, and this program does not link.
#include <cstdio>
#include <string>

#include "stats/census_tally.h"
#include "stats/share_text.h"

namespace {

class AsciiLowerCasing final : public tallyrix::stats::LowerCasing {
 public:
  void appendLowerCase(std::string_view text, std::string& out) const override {
    for (const char c : text) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
};

}  // namespace

int main() {
  const AsciiLowerCasing casing;
  tallyrix::stats::CensusTally tally(casing);
  tally.countName("a.TXT");
  tally.countName("b.txt");
  const auto figures = tally.figuresByKey();
  const bool right = figures.size() == 1 && figures[0].key == "txt" && figures[0].count == 2 &&
                     tallyrix::stats::shareText(tallyrix::stats::sharePercent(1, 3)) == "33.33";
  std::puts(right ? "the logic links alone" : "the logic linked alone counts wrong");
  return right ? 0 : 1;
}
