#!/usr/bin/env python3
"""Draws Purgex's application icon (app/Purgex.ico): a red disc with a white bar,
the sign for "remove", at 16, 32 and 48 pixels, 32 bits per pixel.

The icon is committed; run this again only to change it.
"""
import math
import struct
import sys


def pixel(size, x, y):
    c = (size - 1) / 2.0
    r = size * 0.47
    d = math.hypot(x - c, y - c)
    cover = max(0.0, min(1.0, r - d + 0.5))
    if cover <= 0:
        return (0, 0, 0, 0)
    bar = abs(y - c) <= size * 0.11 and abs(x - c) <= size * 0.30
    shade = 1.0 - 0.35 * (y / size)
    colour = (255, 255, 255) if bar else (int(40 * shade), int(40 * shade), int(200 * shade + 30))
    return colour + (int(255 * cover),)


def image(size):
    rows = []
    for y in reversed(range(size)):  # bottom-up, as bitmaps are stored
        rows.append(b"".join(struct.pack("BBBB", *pixel(size, x, y)) for x in range(size)))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main(path):
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/Purgex.ico")
