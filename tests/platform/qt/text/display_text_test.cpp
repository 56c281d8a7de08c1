// SPDX-License-Identifier: MIT
// What is drawn of a name: the joiners that shape emoji and scripts kept, the controls that
// could reorder or hide text shown as "?", and ill-formed bytes each as its own code.
#include "platform/qt/text/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrix::platform {
namespace {

struct Case {
  std::string bytes;
  std::u16string drawn;  // inside the isolation marks
};

TEST(DisplayedName, KeepsJoinersAndMarksIllFormedBytesAndControls) {
  const std::vector<Case> cases = {
      // A family emoji: three people joined by U+200D.
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       u"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      // A non-joiner inside a word, a variation selector after a character.
      {"a\xE2\x80\x8C"
       "b\xE2\x9D\xA4\xEF\xB8\x8F",
       u"a\u200Cb\u2764\uFE0F"},
      // Joiners with nothing drawn on one side of them, and the controls that reorder.
      {"\xE2\x80\x8D"
       "a\xE2\x80\x8D",
       u"?a?"},
      {"a\xE2\x80\xAE"
       "b\xE2\x81\xA6"
       "c\xE2\x80\x8F",
       u"a?b?c?"},
      {"tab\there\x7F", u"tab?here?"},
      // Ill-formed bytes, each as its own code: a lone lead, a lone continuation, a cut
      // sequence, an overlong form, a surrogate's encoding.
      {"\xC3", u"\\xc3"},
      {"\xE9", u"\\xe9"},
      {"\xFF", u"\\xff"},
      {"a\x80z", u"a\\x80z"},
      {"\xE2\x82", u"\\xe2\\x82"},
      {"\xC0\xAF", u"\\xc0\\xaf"},
      {"\xED\xA0\x80", u"\\xed\\xa0\\x80"},
      {"caf\xC3\xA9", u"caf\u00E9"},
  };
  for (const Case& c : cases) {
    const QString drawn = displayedName(c.bytes);
    EXPECT_EQ(drawn, QChar(0x2068) + QString::fromStdU16String(c.drawn) + QChar(0x2069)) << c.bytes;
  }
}

}  // namespace
}  // namespace tallyrix::platform
