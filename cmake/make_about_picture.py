#!/usr/bin/env python3
"""Writes the About dialog's own picture (300 x 210, 24-bit Windows bitmap).

Drawn here rather than kept as a binary in the repository: the icon's violet
with its white play triangle, over a darker band.
"""
import struct
import sys

WIDTH, HEIGHT = 300, 210
VIOLET = (150, 60, 200)
DARK = (60, 20, 90)
WHITE = (255, 255, 255)


def colour(x, y):
    if y >= 170:
        return DARK
    # Play triangle pointing right, centred in the upper part.
    u = (x + 0.5 - 150) / 60
    v = (y + 0.5 - 85) / 60
    if -0.6 <= u <= 0.8 and abs(v) <= (0.8 - u) * 0.55:
        return WHITE
    return VIOLET


def bitmap():
    row_bytes = (WIDTH * 3 + 3) & ~3
    body = bytearray()
    for y in reversed(range(HEIGHT)):  # bottom-up rows
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        body += row
    info = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(body), 0, 0, 14 + len(info))
    return header + info + bytes(body)


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(bitmap())
