#!/usr/bin/env python3
"""Draws the About window's picture: a glossy golden round badge bearing a large
white five-pointed star, on a white ground; 256 x 256 pixels, 24 bits per
pixel. Writes it twice, with the same pixels:

- app/About.bmp, bottom-up rows as bitmaps are stored: the picture as it is
  drawn, which the tests compare the shown picture with;
- app/About.png, losslessly compressed: what the program carries and decodes.

Both are committed; run this again only to change the picture. The output is
the same bytes on every run with the same zlib.
"""
import math
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis and pixel, for smooth edges
CENTRE = SIZE / 2.0

RIM_OUTER = 112.0  # the badge's edge
RIM_INNER = 99.0   # where the raised rim meets the face
STAR_OUTER = 80.0  # tip radius of the star
STAR_INNER = STAR_OUTER * 0.381966  # a regular star's inner radius
STAR_DROP = (2.5, 3.5)  # offset of the star's shadow on the face

LIGHT = (-0.6, -0.8)  # light from the top left (y grows downwards)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


# Gold, from its deepest shade to its brightest.
GOLD_DEEP = (150, 96, 10)
GOLD_DARK = (196, 138, 22)
GOLD_MID = (232, 182, 44)
GOLD_LIGHT = (252, 222, 112)
GOLD_SHINE = (255, 244, 190)


def star_vertices():
    points = []
    for i in range(10):
        angle = -math.pi / 2 + i * math.pi / 5
        radius = STAR_OUTER if i % 2 == 0 else STAR_INNER
        points.append((CENTRE + radius * math.cos(angle), CENTRE + radius * math.sin(angle)))
    return points


STAR = star_vertices()


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def star_facet_shade(x, y):
    """The star is drawn as a low pyramid on each arm: two facets per arm, split
    along the ridge from the centre to the tip, lit from the top left."""
    dx, dy = x - CENTRE, y - CENTRE
    angle = math.atan2(dy, dx)
    # The arm whose tip is nearest in angle, and which side of its ridge we are on.
    arm = round((angle + math.pi / 2) / (2 * math.pi / 5))
    tip = -math.pi / 2 + arm * 2 * math.pi / 5
    side = 1 if math.sin(angle - tip) > 0 else -1
    # The facet leans towards the inner vertex on its side.
    lean = tip + side * math.pi / 5
    nx, ny = math.cos(lean), math.sin(lean)
    facing = -(nx * LIGHT[0] + ny * LIGHT[1])  # -1 away from the light, 1 towards it
    return 236 + 19 * (facing + 1) / 2


def sample(x, y):
    dx, dy = x - CENTRE, y - CENTRE
    r = math.hypot(dx, dy)
    # The ground: white, with the badge's soft shadow below and to the right.
    sr = math.hypot(dx - 3.0, dy - 5.0)
    shadow = 0.28 * (1 - smoothstep(RIM_OUTER - 6, RIM_OUTER + 9, sr))
    colour = mix((255, 255, 255), (120, 110, 90), shadow)
    if r > RIM_OUTER:
        return colour

    # Light falls from the top left: t runs from 0 there to 1 at the bottom right.
    t = (dx * -LIGHT[0] + dy * -LIGHT[1]) / RIM_OUTER * 0.5 + 0.5
    if r > RIM_INNER:
        # The raised rim: lit on the upper left, shaded on the lower right, with
        # a thin dark edge outside and a bright bevel line inside.
        colour = mix(GOLD_SHINE, GOLD_DARK, smoothstep(0.1, 0.9, t))
        if r > RIM_OUTER - 1.6:
            colour = mix(colour, GOLD_DEEP, 0.8)
        elif r < RIM_INNER + 2.0:
            colour = mix(colour, GOLD_SHINE if t < 0.5 else GOLD_DEEP, 0.55)
    else:
        # The face: sunk below the rim, so lit the other way round, with a warm
        # glow in its middle.
        colour = mix(GOLD_MID, GOLD_LIGHT, 1 - t)
        colour = mix(colour, GOLD_DARK, smoothstep(RIM_INNER * 0.55, RIM_INNER, r) * 0.55)
        if r > RIM_INNER - 1.5:
            colour = mix(colour, GOLD_DEEP, 0.6)
        if inside_polygon(x - STAR_DROP[0], y - STAR_DROP[1], STAR):
            colour = mix(colour, GOLD_DEEP, 0.55)
        if inside_polygon(x, y, STAR):
            shade = star_facet_shade(x, y)
            colour = (shade, shade, shade)

    # The gloss: a soft white sheen over the upper half of the badge.
    # Its lower boundary is a crisp curve, as on a polished, domed surface.
    gx, gy = dx / 98.0, (dy + 40.0) / 64.0
    g = gx * gx + gy * gy
    if g < 1.0:
        edge = 1 - smoothstep(0.88, 1.0, g)
        sheen = edge * (0.15 + 0.34 * (1 - smoothstep(-104.0, 4.0, dy)))
        colour = mix(colour, (255, 255, 255), sheen)
    return colour


def pixel(px, py):
    total = [0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            for i in range(3):
                total[i] += c[i]
    n = SAMPLES * SAMPLES
    return tuple(int(round(v / n)) for v in total)


def bitmap():
    rows = []
    for py in reversed(range(SIZE)):  # bottom-up
        row = bytearray()
        for px in range(SIZE):
            r, g, b = pixel(px, py)
            row += bytes((b, g, r))
        rows.append(bytes(row))  # 256 * 3 bytes: already a multiple of four
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + pixels


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(kind, row, above):
    """One row under PNG filter `kind` (0 none, 1 sub, 2 up, 3 average, 4 Paeth)."""
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - 3] if i >= 3 else 0
        b = above[i]
        c = above[i - 3] if i >= 3 else 0
        predicted = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out[i] = (x - predicted) & 0xFF
    return bytes(out)


def png(bmp):
    """The bitmap's pixels as a PNG: 8-bit RGB, top-down rows, each row under the
    filter whose output has the smallest sum of magnitudes (the usual choice)."""
    offset = struct.unpack_from("<I", bmp, 10)[0]
    width, height = struct.unpack_from("<ii", bmp, 18)
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    above = bytes(width * 3)
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        bgr = bmp[start:start + width * 3]
        row = bytes(bgr[i + 2 - 2 * (i % 3)] for i in range(width * 3))  # BGR to RGB
        candidates = [filtered(kind, row, above) for kind in range(5)]
        kind = min(range(5), key=lambda k: sum(v if v < 128 else 256 - v for v in candidates[k]))
        data.append(kind)
        data += candidates[kind]
        above = row
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(bytes(data), 9))
            + png_chunk(b"IEND", b""))


def main(folder):
    bmp = bitmap()
    with open(folder + "/About.bmp", "wb") as f:
        f.write(bmp)
    with open(folder + "/About.png", "wb") as f:
        f.write(png(bmp))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app")
