#!/usr/bin/env python3
"""Writes the program's icon (32x32 and 16x16, 32-bit) as an .ico file.

The icon is drawn here rather than kept as a binary in the repository: a
rounded violet square with a white play triangle.
"""
import struct
import sys


def draw(size):
    pixels = []
    r = size * 0.22
    for y in range(size):
        row = []
        for x in range(size):
            cx = min(x + 0.5, size - x - 0.5)
            cy = min(y + 0.5, size - y - 0.5)
            inside = True
            if cx < r and cy < r:
                inside = (r - cx) ** 2 + (r - cy) ** 2 <= r * r
            if not inside:
                row.append((0, 0, 0, 0))
                continue
            # play triangle pointing right
            u = (x + 0.5) / size
            v = (y + 0.5) / size
            in_tri = u >= 0.36 and u <= 0.74 and abs(v - 0.5) <= (0.74 - u) * 0.62
            row.append((255, 255, 255, 255) if in_tri else (150, 60, 200, 255))
        pixels.append(row)
    return pixels


def dib(size):
    pixels = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        for (r, g, b, a) in row:
            body += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(body) + bytes(mask)


def main(path):
    images = [dib(32), dib(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1])
