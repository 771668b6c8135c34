#!/usr/bin/env python3
"""Draws the program icon and writes app_icon.ico (PNG images inside an ICO container).

Only the Python standard library is used: python3 resources/make_app_icon.py
The picture: a dark blue page with a folded corner, three text lines, the middle one
covered by an amber mask bar.
"""
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 32, 48, 256)
BLUE = (30, 64, 120, 255)
PAGE = (245, 247, 250, 255)
LINE = (120, 134, 156, 255)
MASK = (242, 169, 0, 255)
CLEAR = (0, 0, 0, 0)


def pixel(u, v):
    """Colour at (u, v) in the unit square, origin top left."""
    margin = 0.06
    if not (margin <= u <= 1 - margin and margin <= v <= 1 - margin):
        return CLEAR
    # rounded background tile
    r = 0.16
    cu = min(max(u, margin + r), 1 - margin - r)
    cv = min(max(v, margin + r), 1 - margin - r)
    if (u - cu) ** 2 + (v - cv) ** 2 > r * r:
        return CLEAR
    # the page, with its top right corner folded
    left, right, top, bottom, fold = 0.24, 0.76, 0.16, 0.84, 0.14
    if left <= u <= right and top <= v <= bottom:
        if u - (right - fold) > v - top:
            return BLUE
        for y, x_end, colour, height in ((0.34, 0.62, LINE, 0.05), (0.50, 0.70, MASK, 0.11), (0.68, 0.66, LINE, 0.05)):
            if abs(v - y) <= height / 2 and 0.32 <= u <= x_end:
                return colour
        return PAGE
    return BLUE


def png(size):
    """A PNG of size x size pixels, 4x4 supersampled."""
    rows = bytearray()
    samples = 4
    for y in range(size):
        rows.append(0)
        for x in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = pixel((x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size)
                    for i in range(3):
                        total[i] += c[i] * c[3]
                    total[3] += c[3]
            alpha = total[3]
            n = samples * samples
            rgb = [round(total[i] / alpha) if alpha else 0 for i in range(3)]
            rows.extend(rgb + [round(alpha / n)])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return directory + entries + blobs


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("app_icon.ico")
    target.write_bytes(ico([(size, png(size)) for size in SIZES]))


if __name__ == "__main__":
    main()
