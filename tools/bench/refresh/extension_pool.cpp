// SPDX-License-Identifier: MIT
#include "tools/bench/refresh/extension_pool.h"

#include <array>
#include <set>
#include <string_view>

namespace tallyrix::bench {

namespace {

// Supplies extensions for benchmark file names from two ranked lists: the fixed table of common
// ones and the rare ones the constructor makes up. Every random choice comes from the RandomSource
// passed in, so the order of calls decides the results. After construction the pool is only read.
struct CommonExtension {
  std::string_view name;
  double upperShare;  // cameras and old systems write JPG, MOV, DOC
};

// Most popular first: the picker gives rank 0 the largest share.
constexpr std::array<CommonExtension, 52> commonExtensions{{
    {"jpg", 0.40}, {"png", 0.10},  {"pdf", 0.08},  {"txt", 0.05},  {"log", 0.02},  {"html", 0.03},
    {"js", 0.01},  {"json", 0.01}, {"xml", 0.03},  {"docx", 0.05}, {"doc", 0.15},  {"xlsx", 0.05},
    {"mp3", 0.10}, {"mp4", 0.20},  {"zip", 0.08},  {"gz", 0.01},   {"c", 0.02},    {"h", 0.02},
    {"cpp", 0.02}, {"o", 0.01},    {"py", 0.01},   {"csv", 0.05},  {"jpeg", 0.25}, {"gif", 0.10},
    {"css", 0.02}, {"md", 0.05},   {"eml", 0.05},  {"mov", 0.40},  {"heic", 0.40}, {"xls", 0.15},
    {"svg", 0.02}, {"wav", 0.15},  {"tmp", 0.10},  {"bak", 0.10},  {"so", 0.01},   {"java", 0.01},
    {"tar", 0.02}, {"ini", 0.20},  {"conf", 0.02}, {"pptx", 0.05}, {"ppt", 0.15},  {"odt", 0.02},
    {"rtf", 0.15}, {"webp", 0.05}, {"flac", 0.10}, {"mkv", 0.05},  {"avi", 0.30},  {"exe", 0.30},
    {"dll", 0.30}, {"iso", 0.10},  {"7z", 0.00},   {"deb", 0.00},
}};

// Russian extensions are rare but real: a colleague's "документ.док".
constexpr std::array<std::string_view, 12> cyrillicLetters{"а", "б", "в", "г", "д", "е",
                                                           "к", "о", "т", "ф", "Д", "Т"};
constexpr std::string_view latinLetters = "abcdefghijklmnopqrstuvwxyz0123456789";

// Changes only the bytes a to z, so UTF-8 Cyrillic letters and digits pass through unharmed.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string madeUpExtension(RandomSource& random) {
  std::string extension;
  // Two to six letters, counted as letters and not bytes: a Cyrillic one takes two bytes, which is
  // why that alphabet holds strings.
  const std::size_t length = 2 + random.below(5);
  const bool cyrillic = random.chance(0.05);
  for (std::size_t i = 0; i < length; ++i) {
    if (cyrillic) {
      extension += cyrillicLetters[random.below(cyrillicLetters.size())];
    } else {
      extension += latinLetters[random.below(latinLetters.size())];
    }
  }
  return random.chance(0.1) ? upperAscii(extension) : extension;
}

}  // namespace

ExtensionPool::ExtensionPool(RandomSource& random, std::size_t rareCount)
    : commonPicker_(commonExtensions.size(), 1.0), rarePicker_(rareCount, 0.7) {
  std::set<std::string> taken;
  // Starting with the common names keeps a made-up extension from repeating one; a duplicate is
  // dropped and drawn again.
  for (const CommonExtension& known : commonExtensions) taken.emplace(known.name);
  while (rare_.size() < rareCount) {
    std::string extension = madeUpExtension(random);
    if (taken.insert(extension).second) rare_.push_back(std::move(extension));
  }
}

std::string ExtensionPool::common(RandomSource& random) const {
  const CommonExtension& known = commonExtensions[commonPicker_.draw(random)];
  // One draw decides the spelling. For jpg, below 0.40 gives JPG, from there to 0.42 gives Jpg,
  // and the rest stays jpg.
  const double spelling = random.unit();
  if (spelling < known.upperShare) return upperAscii(known.name);
  std::string extension(known.name);
  if (spelling < known.upperShare + 0.02) extension[0] = upperAscii(extension.substr(0, 1))[0];
  return extension;
}

std::string ExtensionPool::rare(RandomSource& random) const {
  // The picker was built for rareCount ranks and the constructor fills exactly that many, so the
  // two must stay equal.
  return rare_[rarePicker_.draw(random)];
}

}  // namespace tallyrix::bench
