// SPDX-License-Identifier: MIT
#include "tools/bench/refresh/name_generator.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace tallyrix::bench {

namespace {

// Builds file and folder names from seeded draws: a stem of words, dates or digits, then one or
// two extensions, with a small share of odd shapes mixed in. fileName() draws one number below
// 1000 that picks the shape and, for an ordinary name, passes it on to regularFileName() to settle
// the extensions. The member functions share random_, so each draw moves the sequence on for the
// next one. Adding, dropping or reordering a draw therefore changes the names a seed gives from
// that point on.
constexpr std::uint64_t extensionSeedSalt = 0x6578747321ULL;
constexpr std::size_t rareExtensionCount = 2000;

constexpr std::array<std::string_view, 40> latinWords{
    "report",  "invoice", "photo",   "backup",  "notes",     "draft",   "final",    "data",
    "summary", "budget",  "scan",    "letter",  "contract",  "meeting", "project",  "image",
    "video",   "track",   "chapter", "config",  "test",      "output",  "build",    "export",
    "holiday", "family",  "receipt", "slides",  "thesis",    "copy",    "new",      "old",
    "main",    "index",   "readme",  "license", "changelog", "archive", "download", "setup"};

// Russian words in the spellings people type: lower case, capitalised, all capitals.
constexpr std::array<std::string_view, 32> russianWords{
    "отчёт",   "Отчёт",   "ОТЧЁТ",    "документ", "Документ", "фото",   "Фото",    "ФОТО",
    "договор", "Договор", "счёт",     "Счёт",     "письмо",   "Письмо", "заметки", "Заметки",
    "копия",   "Копия",   "черновик", "Черновик", "итоги",    "проект", "Проект",  "смета",
    "архив",   "Архив",   "новый",    "Новый",    "отпуск",   "Отпуск", "резюме",  "Резюме"};

constexpr std::array<std::string_view, 8> cameraPrefixes{"IMG_", "DSC_", "DSCN", "PXL_",
                                                         "VID_", "P",    "GOPR", "img_"};
constexpr std::array<std::string_view, 12> namesWithoutDot{
    "Makefile", "README",  "LICENSE", "CHANGES", "core",  "Dockerfile",
    "TODO",     "INSTALL", "AUTHORS", "NEWS",    "Отчёт", "ВАЖНО"};
constexpr std::array<std::string_view, 12> dotFileStems{
    "bashrc",  "profile", "gitignore", "env",   "config",     "cache",
    "viminfo", "history", "lesshst",   "npmrc", "Xresources", "directory"};
constexpr std::array<std::string_view, 8> secondExtensions{"tar",    "min", "orig", "old",
                                                           "backup", "d",   "part", "1"};

// Joins parts drawn in the order written: a braced list is evaluated left to right, where
// the operands of + are not, so the same seed gives the same names with every compiler.
std::string concat(std::initializer_list<std::string_view> parts) {
  // The views may point at temporaries such as std::to_string results, which live only until the
  // caller's full expression ends, so the text is copied here.
  std::string out;
  for (const std::string_view part : parts) out.append(part);
  return out;
}

enum class Casing { Lower, Capitalised, Upper };

std::string cased(std::string_view word, Casing casing) {
  std::string out(word);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool raise = casing == Casing::Upper || (casing == Casing::Capitalised && i == 0);
    // Only ASCII letters are raised, byte by byte. UTF-8 Cyrillic would pass through unchanged, so
    // russianWords has to list its capitals itself.
    if (raise && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

}  // namespace

NameGenerator::NameGenerator(std::uint64_t seed)
    : random_(seed), extensions_([&] {
        // The pool is built from a source of its own, so random_ is still at its first draw when
        // the first name is made.
        RandomSource extensionRandom(seed ^ extensionSeedSalt);
        return ExtensionPool(extensionRandom, rareExtensionCount);
      }()) {}

std::string NameGenerator::number(int digits) {
  std::string out;
  // Leading zeros are kept: number(4) may give "0042".
  for (int i = 0; i < digits; ++i) out.push_back(static_cast<char>('0' + random_.below(10)));
  return out;
}

std::string NameGenerator::date(char separator) {
  std::string out = std::to_string(2005 + random_.below(20));
  // Month, then day; stopping at 28 keeps the day valid in February too. After the year 2012, the
  // values 3 and 7 give "2012-03-07" with '-' and "20120307" with 0.
  for (const std::uint64_t bound : {12, 28}) {
    if (separator != 0) out.push_back(separator);
    const std::uint64_t value = 1 + random_.below(bound);
    if (value < 10) out.push_back('0');
    out += std::to_string(value);
  }
  return out;
}

std::string NameGenerator::time(char separator) {
  std::string out;
  for (const std::uint64_t bound : {24, 60, 60}) {
    // Nothing goes before the hour: 9, 5 and 30 give "09.05.30" with '.' and "090530" with 0.
    if (separator != 0 && !out.empty()) out.push_back(separator);
    const std::uint64_t value = random_.below(bound);
    if (value < 10) out.push_back('0');
    out += std::to_string(value);
  }
  return out;
}

std::string NameGenerator::word(bool russian) {
  if (russian) return std::string(russianWords[random_.below(russianWords.size())]);
  // Drawn in its own statement, because the order of two draws among the arguments below would be
  // unspecified. 0 to 5 give lower case, 6 to 8 a capital first letter, 9 all capitals.
  const std::uint64_t casing = random_.below(10);
  return cased(latinWords[random_.below(latinWords.size())], casing < 6   ? Casing::Lower
                                                             : casing < 9 ? Casing::Capitalised
                                                                          : Casing::Upper);
}

std::string NameGenerator::wordStem(bool russian) {
  static constexpr std::array<std::string_view, 4> joiners{"_", "-", " ", "."};
  std::string out = word(russian);
  // Zero to two further words. A "." joiner leaves a dot inside the stem, ahead of any extension.
  const std::uint64_t more = random_.below(3);
  for (std::uint64_t i = 0; i < more; ++i) {
    out += joiners[random_.below(joiners.size())];
    out += word(russian);
  }
  // The first three suffixes come once in six each, plain digits the other three times. "photo"
  // and "old" joined by "-", then 3 and 14 in case 1, give "photo-old_v3.14".
  switch (random_.below(6)) {
    case 0:
      out += concat({" (", std::to_string(1 + random_.below(30)), ")"});
      break;
    case 1:
      out += concat(
          {"_v", std::to_string(1 + random_.below(9)), ".", std::to_string(random_.below(20))});
      break;
    case 2:
      out += concat({"-", date('-')});
      break;
    default:
      out += concat({"_", number(2 + static_cast<int>(random_.below(5)))});
      break;
  }
  return out;
}

std::string NameGenerator::stem() {
  const bool russian = random_.chance(0.10);
  // Drawn whatever the language. For Latin names it splits into 25% camera, 10% screenshots, 7%
  // digit groups and 58% words; for Russian ones into 15% screenshots and 85% words.
  const std::uint64_t kind = random_.below(100);
  if (russian) {
    if (kind < 15) return concat({"Снимок экрана ", date('-'), " в ", time('.')});
    return wordStem(true);
  }
  if (kind < 25) {
    const std::string_view prefix = cameraPrefixes[random_.below(cameraPrefixes.size())];
    // Half are counters such as "IMG_0042", half timestamps with three more digits, such as
    // "PXL_20120307_090530123".
    if (random_.chance(0.5))
      return concat({prefix, number(4 + static_cast<int>(random_.below(2)))});
    return concat({prefix, date(0), "_", time(0), number(3)});
  }
  if (kind < 35) return concat({"Screenshot ", date('-'), " at ", time('.')});
  if (kind < 42) return concat({number(8), "-", number(4), "-", number(4)});
  return wordStem(false);
}

std::string NameGenerator::fileName() {
  const std::uint64_t kind = random_.below(1000);
  if (kind < 40) {
    std::string name(namesWithoutDot[random_.below(namesWithoutDot.size())]);
    // Twelve fixed names would soon clash, so four in five are built from words and digits
    // instead. Neither the words nor the joiners used here hold a dot, so the result has none.
    if (random_.chance(0.2)) return name;
    const bool russian = random_.chance(0.1);
    return concat({word(russian), random_.chance(0.5) ? "_" : " ", word(russian), "_", number(6)});
  }
  if (kind < 60) {
    // Hidden files: a shell's own, a Mac's "._" twins, an editor's swap and lock files.
    const std::uint64_t hidden = random_.below(10);
    if (hidden < 3) return concat({".", dotFileStems[random_.below(dotFileStems.size())]});
    // A fresh draw: the kind at hand is 40 to 59, which would give every one of these names a
    // second extension.
    if (hidden < 7) return concat({"._", regularFileName(random_.below(1000))});
    if (hidden < 9) return concat({".", regularFileName(random_.below(1000)), ".swp"});
    return concat({".~lock.", regularFileName(random_.below(1000)), "#"});
  }
  if (kind < 65) return concat({stem(), "."});
  // Here kind is at least 65, so 65 to 99 still bring a second extension.
  return regularFileName(kind);
}

std::string NameGenerator::regularFileName(std::uint64_t kind) {
  std::string name = stem();
  if (kind < 100) name += concat({".", secondExtensions[random_.below(secondExtensions.size())]});
  name += ".";
  // Kinds from 950 up, one in twenty of a full draw, take a rare extension. Those below 100 always
  // end in a common one, after their second extension.
  name += kind < 950 ? extensions_.common(random_) : extensions_.rare(random_);
  return name;
}

std::string NameGenerator::folderName() {
  if (!random_.chance(0.3)) return stem();
  // cased() lowers nothing, so a word that comes in all capitals stays that way, as in "BUILD
  // 0417".
  return concat({cased(word(false), Casing::Capitalised), " ", number(4)});
}

}  // namespace tallyrix::bench
