// SPDX-License-Identifier: MIT
// Lower-casing of names, UTF-8 or not.
#include "platform/text/utf8_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrix::platform {
namespace {

TEST(LowerCaseUtf8, MapsCodePointsAndKeepsIllFormedBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"JPG", "jpg"},
      {"Jpg", "jpg"},
      {"tar.GZ", "tar.gz"},
      {"ДОК", "док"},
      {"Ёлка", "ёлка"},
      {"ΣΑΣ", "σασ"},  // simple mapping: no final sigma
      {"İ", "i"},      // one code point to one, shorter in bytes
      {"ß", "ß"},      // no full mapping to "ss"
      {"\xff"
       "ABC",
       "\xff"
       "abc"},             // a stray byte stays, the letters after it lower
      {"A\xc3", "a\xc3"},  // a truncated sequence at the end
      {"\xc0\xaf"
       "Z",
       "\xc0\xaf"
       "z"},  // an overlong form
      {"\xed\xa0\x80"
       "Q",
       "\xed\xa0\x80"
       "q"},  // an encoded surrogate
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowerCaseUtf8(c.in), c.out) << c.in;
    // Appended after what the text already holds, which stays as it was.
    std::string out = "Kept.";
    appendLowerCaseUtf8(c.in, out);
    EXPECT_EQ(out, "Kept." + c.out) << c.in;
  }
}

}  // namespace
}  // namespace tallyrix::platform
