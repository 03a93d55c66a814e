#!/usr/bin/env python3
"""Wraps a PNG image in a Windows icon file (one image, stored as PNG as Windows reads it).

usage: png-to-ico.py IMAGE.png ICON.ico
"""
import struct
import sys


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as source:
        png = source.read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        print(f"{sys.argv[1]}: not a PNG image", file=sys.stderr)
        return 1
    width, height = struct.unpack(">II", png[16:24])
    if not (0 < width <= 256 and 0 < height <= 256):
        print(f"{sys.argv[1]}: an icon is at most 256 x 256", file=sys.stderr)
        return 1
    # The header (reserved, type 1 = icon, one image), then the image's entry: 256 is stored
    # as 0; no palette; one plane, 32 bits a pixel; the data's size and its offset (6 + 16).
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 22)
    with open(sys.argv[2], "wb") as target:
        target.write(header + entry + png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
