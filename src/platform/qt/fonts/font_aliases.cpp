// SPDX-License-Identifier: MIT
#include "platform/qt/fonts/font_aliases.h"

#include <fontconfig/fontconfig.h>

namespace tallyrix::platform {

namespace {

// Liberation Sans has Arial's metrics and Cyrillic; DejaVu Sans is the fallback.
constexpr const char* aliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>MS Sans Serif</family>
    <prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer>
  </alias>
  <alias binding="same">
    <family>Arial</family>
    <prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer>
  </alias>
</fontconfig>
)";

}  // namespace

void installFontAliases() {
  if (FcInit() == FcFalse) return;  // no fontconfig: Qt picks its own fallbacks
  FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(aliases),
                                 FcTrue);
}

}  // namespace tallyrix::platform
