#!/usr/bin/env python3
"""Draws the program's icon, a printer sending a page: 32 x 32 RGBA PNG.
Usage: make_icon.py OUTPUT"""
import struct
import sys
import zlib

W = H = 32
CLEAR = (0, 0, 0, 0)
BODY = (58, 74, 96, 255)
EDGE = (24, 32, 44, 255)
PAPER = (250, 250, 245, 255)
INK = (40, 120, 200, 255)
LIGHT = (120, 220, 120, 255)


def pixel(x, y):
    if 8 <= x <= 23 and 2 <= y <= 12:  # page going in
        if x in (8, 23) or y == 2:
            return EDGE
        return INK if y in (5, 7, 9) and 10 <= x <= 21 else PAPER
    if 3 <= x <= 28 and 12 <= y <= 24:  # the printer's body
        if x in (3, 28) or y in (12, 24):
            return EDGE
        return LIGHT if 24 <= x <= 26 and 15 <= y <= 16 else BODY
    if 7 <= x <= 24 and 24 < y <= 29:  # page coming out
        if x in (7, 24) or y == 29:
            return EDGE
        return INK if y == 27 and 9 <= x <= 22 else PAPER
    return CLEAR


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
