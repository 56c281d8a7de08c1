#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Packs the hand-drawn XPM pictures into a Windows .ico of 4-bit (16-colour) images.

ImageMagick writes any picture with transparency as a 32-bit icon image; a classic
16-colour icon needs a 4-bit colour bitmap over the VGA palette plus a 1-bit AND mask,
so the file is written here directly.

    xpm-to-ico.py OUTPUT.ico INPUT.xpm...

Each XPM must use one character per pixel, colours from the VGA palette below as
#RRGGBB, and "None" for transparent pixels.
"""

import re
import struct
import sys

# The 16-colour VGA palette in its usual order.
VGA_PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]
TRANSPARENT = None


def read_xpm(path):
    """Returns the rows of a picture as lists of palette indices (None = transparent)."""
    with open(path, encoding="ascii") as xpm:
        text = re.sub(r"/\*.*?\*/", "", xpm.read(), flags=re.S)
    strings = re.findall(r'"([^"]*)"', text)
    width, height, colour_count, chars_per_pixel = map(int, strings[0].split()[:4])
    if chars_per_pixel != 1:
        sys.exit(f"{path}: one character per pixel expected")
    colours = {}
    for line in strings[1:1 + colour_count]:
        key, value = line[0], line[1:].split()
        if value[0] != "c":
            sys.exit(f"{path}: colour of {key!r} must be given with 'c'")
        if value[1].lower() == "none":
            colours[key] = TRANSPARENT
            continue
        rgb = int(value[1].lstrip("#"), 16)
        if rgb not in VGA_PALETTE:
            sys.exit(f"{path}: {value[1]} is not in the VGA palette")
        colours[key] = VGA_PALETTE.index(rgb)
    rows = strings[1 + colour_count:1 + colour_count + height]
    if len(rows) != height or any(len(row) != width for row in rows):
        sys.exit(f"{path}: the pixels do not make a {width} x {height} picture")
    return [[colours[c] for c in row] for row in rows]


def padded_row(data):
    return data + b"\0" * (-len(data) % 4)


def icon_image(pixels):
    """BITMAPINFOHEADER, palette, 4-bit XOR bitmap and AND mask, rows bottom-up."""
    height, width = len(pixels), len(pixels[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0)
                       for c in VGA_PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):
        indices = [0 if p is TRANSPARENT else p for p in row] + [0]
        colour_rows.append(padded_row(bytes(
            (indices[x] << 4) | indices[x + 1] for x in range(0, width, 2))))
        bits = [1 if p is TRANSPARENT else 0 for p in row] + [0] * 7
        mask_rows.append(padded_row(bytes(
            int("".join(map(str, bits[x:x + 8])), 2) for x in range(0, width, 8))))
    return header + palette + b"".join(colour_rows) + b"".join(mask_rows)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    images = [read_xpm(path) for path in sys.argv[2:]]
    images.sort(key=len)
    blobs = [icon_image(pixels) for pixels in images]
    directory = struct.pack("<HHH", 0, 1, len(blobs))
    offset = len(directory) + 16 * len(blobs)
    entries = b""
    for pixels, blob in zip(images, blobs):
        size = len(pixels)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    with open(sys.argv[1], "wb") as ico:
        ico.write(directory + entries + b"".join(blobs))


if __name__ == "__main__":
    main()
