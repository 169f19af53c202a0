#!/usr/bin/env python3
"""Draws Snowmere's icon, a small pine under snow on a night sky, from vector
shapes and writes it as a Windows .ico holding 16, 24, 32, 48 and 256 pixel
images (32-bit with alpha; the 256 pixel one PNG-compressed, as Windows
expects). Standard library only; the same input gives the same bytes.

Usage: make_icon.py OUT.ico [PREVIEW.png]   (PREVIEW: the 256 px image)
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SUB = 5  # sub-rows per pixel row; horizontal coverage is exact


def circle(cx, cy, r, n=96):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def coverage(poly, size):
    """Fraction of each pixel covered by the polygon (even-odd rule), with
    the polygon in unit coordinates (0..1, y down)."""
    pts = [(x * size, y * size) for x, y in poly]
    edges = list(zip(pts, pts[1:] + pts[:1]))
    ys = [p[1] for p in pts]
    cov = [[0.0] * size for _ in range(size)]
    diff = [[0.0] * (size + 1) for _ in range(size)]
    w = 1.0 / SUB
    j0 = max(0, int(min(ys) * SUB) - 1)
    j1 = min(size * SUB, int(max(ys) * SUB) + 2)
    for j in range(j0, j1):
        y = (j + 0.5) / SUB
        xs = sorted(x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                    for (x0, y0), (x1, y1) in edges if (y0 <= y < y1) or (y1 <= y < y0))
        row, drow = cov[j // SUB], diff[j // SUB]
        for a, b in zip(xs[0::2], xs[1::2]):
            a, b = max(a, 0.0), min(b, float(size))
            if b <= a:
                continue
            ia, ib = int(a), int(b)
            if ia == ib:
                row[ia] += (b - a) * w
                continue
            row[ia] += (ia + 1 - a) * w
            if ib < size:
                row[ib] += (b - ib) * w
            drow[ia + 1] += w
            drow[ib] -= w
    for row, drow in zip(cov, diff):
        run = 0.0
        for i in range(size):
            run += drow[i]
            row[i] = min(1.0, row[i] + run)
    return cov


def hex_rgb(h):
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


def tier(apex_y, base_y, half, depth):
    """A layer of branches and the snow on it: from the apex down both edges
    to the fraction depth of its height, with a scalloped lower rim (a lower
    layer's snow shows below the layer above it)."""
    cx, h = 0.5, base_y - apex_y
    body = [(cx, apex_y), (cx + half, base_y), (cx - half, base_y)]
    snow = [(cx, apex_y), (cx + half * depth, apex_y + h * depth)]
    n = 6
    for k in range(1, n):
        x = cx + half * depth * (1 - 2 * k / n)
        snow.append((x, apex_y + h * (depth - (0.0 if k % 2 == 0 else 0.12))))
    snow.append((cx - half * depth, apex_y + h * depth))
    return body, snow


def render(size):
    """The icon at one size as rows of straight (r, g, b, a) floats."""
    img = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]

    def paint(poly, colour, alpha=1.0, clip=None):
        cov = coverage(poly, size)
        for y in range(size):
            for x in range(size):
                c = cov[y][x]
                if clip:
                    c *= clip[y][x]
                if c <= 0.0:
                    continue
                a = c * alpha
                rgb = colour(x, y) if callable(colour) else colour
                px = img[y][x]  # premultiplied while painting
                for i in range(3):
                    px[i] = rgb[i] * a + px[i] * (1 - a)
                px[3] = a + px[3] * (1 - a)
        return cov

    top, bottom = hex_rgb("#142550"), hex_rgb("#3c64a6")

    def sky(x, y):
        t = (y + 0.5) / size
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))

    sky_cov = paint(circle(0.5, 0.5, 0.485), sky)
    if size >= 32:
        for fx, fy, r in ((0.22, 0.24, 0.022), (0.79, 0.20, 0.018), (0.30, 0.44, 0.014),
                          (0.82, 0.47, 0.016), (0.15, 0.58, 0.013), (0.70, 0.32, 0.012)):
            paint(circle(fx, fy, r, 24), (1.0, 1.0, 1.0), 0.9)
    paint(circle(0.5, 1.42, 0.70, 160), hex_rgb("#e9f1fb"), clip=sky_cov)
    paint(circle(0.5, 1.47, 0.70, 160), hex_rgb("#cddcf0"), clip=sky_cov)  # the snow's shade
    paint([(0.455, 0.70), (0.545, 0.70), (0.545, 0.80), (0.455, 0.80)], hex_rgb("#5a3a22"))
    snow = hex_rgb("#f6faff")
    for (apex, base, half, depth), green in (((0.36, 0.75, 0.31, 0.74), "#23733f"),
                                             ((0.22, 0.575, 0.24, 0.70), "#29824a"),
                                             ((0.085, 0.40, 0.17, 0.48), "#2f9154")):
        body, cap = tier(apex, base, half, depth)
        paint(body, hex_rgb(green))
        paint(cap, snow)
    for row in img:
        for px in row:
            if px[3] > 0:
                px[0], px[1], px[2] = (min(1.0, px[i] / px[3]) for i in range(3))
    return img


def to_bytes(v):
    return max(0, min(255, int(round(v * 255))))


def png(img):
    size = len(img)
    raw = b"".join(b"\0" + bytes(to_bytes(c) for px in row for c in px) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(img):
    """A 32-bit icon bitmap: header, colour rows bottom-up (BGRA), AND mask."""
    size = len(img)
    stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytes(to_bytes(px[i]) for row in reversed(img) for px in row for i in (2, 1, 0, 3))
    mask = bytearray()
    for row in reversed(img):
        bits = bytearray(stride)
        for x, px in enumerate(row):
            if to_bytes(px[3]) == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    images = {s: render(s) for s in SIZES}
    blobs = [(s, png(images[s]) if s >= 256 else dib(images[s])) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for s, blob in blobs:
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    out += b"".join(blob for _, blob in blobs)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    if len(sys.argv) == 3:
        with open(sys.argv[2], "wb") as f:
            f.write(png(images[256]))


if __name__ == "__main__":
    main()
