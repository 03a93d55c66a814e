#!/usr/bin/env python3
"""Draws FLDROPEN.bmp, the browse button's picture: 32 x 16 pixels, 4 bits a pixel, the
standard 16-colour palette, two 16 x 16 images side by side (enabled, disabled). The
background is dark magenta, the colour of the bottom-left pixel, which the button draws as
transparent.  Usage: make_fldropen.py OUTPUT"""
import struct
import sys

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK_MAGENTA, SILVER, GREY, YELLOW, WHITE = 0, 5, 7, 8, 11, 15

# K outline, ? back of the folder (yellow/white checker), + front flap (yellow/silver checker).
FOLDER = [
    "................",
    "................",
    "..KKKK..........",
    ".K????K.........",
    ".K?????KKKKKKK..",
    ".K???????????K..",
    ".K???KKKKKKKKKKK",
    ".K??K++++++++++K",
    ".K?K++++++++++K.",
    ".KK++++++++++K..",
    ".K++++++++++K...",
    ".KKKKKKKKKKKK...",
    "................",
    "................",
    "................",
    "................",
]


def enabled(x, y):
    c = FOLDER[y][x]
    if c == "K":
        return BLACK
    if c == "?":
        return YELLOW if (x + y) % 2 == 0 else WHITE
    if c == "+":
        return YELLOW if (x + y) % 2 == 0 else SILVER
    return DARK_MAGENTA


def disabled(x, y):
    if FOLDER[y][x] == "K":
        return GREY
    if x > 0 and y > 0 and FOLDER[y - 1][x - 1] == "K":
        return WHITE
    return DARK_MAGENTA


def pixel(x, y):
    return enabled(x, y) if x < 16 else disabled(x - 16, y)


def main():
    width, height = 32, 16
    row_bytes = width // 2  # 16: already a multiple of four
    pixels = bytearray()
    for y in reversed(range(height)):  # BMP rows run bottom-up
        for x in range(0, width, 2):
            pixels.append(pixel(x, y) << 4 | pixel(x + 1, y))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, row_bytes * height,
                       3780, 3780, 16, 0)
    with open(sys.argv[1], "wb") as out:
        out.write(header + info + palette + bytes(pixels))


if __name__ == "__main__":
    main()
