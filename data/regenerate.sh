#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the checked-in pictures and the Windows resource script again from their sources:
#   icons/pixel/tallyrix-{16,32}.xpm       hand-drawn 16-colour pictures -> 16x16 and 32x32 PNGs
#   icons/hicolor/scalable/apps/*.svg      the vector icon -> every larger PNG
#   both XPMs                              -> windows/tallyrix.ico
#   windows/tallyrix.rc.in.utf-8           -> windows/tallyrix.rc.in in Windows-1251
# Needs rsvg-convert (librsvg2-bin), ImageMagick, python3 and iconv. Run it after
# editing a source and check the results in; the build only installs them.
set -euo pipefail
cd "$(dirname "$0")"

icon_name=tallyrix
hicolor=icons/hicolor
svg=$hicolor/scalable/apps/$icon_name.svg
im=$(command -v magick || command -v convert) || {
  echo "ImageMagick (magick or convert) is needed" >&2
  exit 1
}

# Small sizes are drawn by hand: scaled vector art turns to mush at 16 and 32 pixels.
# A 4-bit palette PNG keeps them to the 16 VGA colours; no timestamps, so a second run
# changes nothing.
for size in 16 32; do
  mkdir -p "$hicolor/${size}x$size/apps"
  "$im" "icons/pixel/$icon_name-$size.xpm" -strip -define png:exclude-chunks=date,time \
    -define png:bit-depth=4 "PNG8:$hicolor/${size}x$size/apps/$icon_name.png"
done

for size in 22 24 48 64 128 256; do
  mkdir -p "$hicolor/${size}x$size/apps"
  rsvg-convert --width "$size" --height "$size" "$svg" |
    "$im" png:- -strip -define png:exclude-chunks=date,time \
      "PNG32:$hicolor/${size}x$size/apps/$icon_name.png"
done

python3 icons/xpm-to-ico.py windows/$icon_name.ico icons/pixel/$icon_name-16.xpm \
  icons/pixel/$icon_name-32.xpm

iconv --from-code=UTF-8 --to-code=WINDOWS-1251 windows/$icon_name.rc.in.utf-8 \
  >windows/$icon_name.rc.in
