#!/usr/bin/env python3
"""Draws the program's icon, a printer taking in a page and giving one out, from one set of
shapes on a 32 x 32 grid: as RGBA PNG at any size (32 gives the window's own picture pixel for
pixel) and as SVG.

Usage: make_icon.py OUTPUT.png [SIZE]     (SIZE 32 unless given)
       make_icon.py OUTPUT.svg"""
import struct
import sys
import zlib

GRID = 32
BODY = (58, 74, 96, 255)
EDGE = (24, 32, 44, 255)
PAPER = (250, 250, 245, 255)
INK = (40, 120, 200, 255)
LIGHT = (120, 220, 120, 255)

# Rectangles (left, top, right, bottom) in grid units, painted in this order.
SHAPES = [
    ((3, 12, 29, 25), EDGE),  # the printer's body
    ((4, 13, 28, 24), BODY),
    ((24, 15, 27, 17), LIGHT),
    ((8, 2, 24, 13), EDGE),  # page going in, over the body's top edge
    ((9, 3, 23, 13), PAPER),
    ((10, 5, 22, 6), INK),
    ((10, 7, 22, 8), INK),
    ((10, 9, 22, 10), INK),
    ((7, 25, 25, 30), EDGE),  # page coming out
    ((8, 25, 24, 29), PAPER),
    ((9, 27, 23, 28), INK),
]


def overlap(low, high, start, end):
    return max(0.0, min(high, end) - max(low, start))


def pixel(x, y, scale):
    """The colour of pixel (x, y): each shape covers it by the share of its area it overlaps."""
    red = green = blue = alpha = 0.0  # premultiplied
    for (left, top, right, bottom), colour in SHAPES:
        cover = overlap(x, x + 1, left * scale, right * scale) * overlap(
            y, y + 1, top * scale, bottom * scale)
        if cover <= 0:
            continue
        a = cover * colour[3] / 255
        red = colour[0] * a + red * (1 - a)
        green = colour[1] * a + green * (1 - a)
        blue = colour[2] * a + blue * (1 - a)
        alpha = a + alpha * (1 - a)
    if alpha <= 0:
        return (0, 0, 0, 0)
    return tuple(round(c / alpha) for c in (red, green, blue)) + (round(alpha * 255),)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size):
    scale = size / GRID
    rows = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y, scale)) for x in range(size)) for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def svg():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
             f'viewBox="0 0 {GRID} {GRID}" shape-rendering="crispEdges">']
    for (left, top, right, bottom), (r, g, b, _) in SHAPES:
        lines.append(f'  <rect x="{left}" y="{top}" width="{right - left}" '
                     f'height="{bottom - top}" fill="#{r:02x}{g:02x}{b:02x}"/>')
    lines.append('</svg>')
    return ("\n".join(lines) + "\n").encode()


def main():
    if len(sys.argv) not in (2, 3) or (sys.argv[1].endswith(".svg") and len(sys.argv) == 3):
        sys.exit(__doc__)
    output = sys.argv[1]
    data = svg() if output.endswith(".svg") else png(int(sys.argv[2]) if len(sys.argv) == 3
                                                       else GRID)
    with open(output, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
