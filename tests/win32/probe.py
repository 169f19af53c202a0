#!/usr/bin/env python3
"""Looks at a screenshot (binary PPM) of a region: how much is black, how much
is snow (bright grey) and how much is coloured (a body or a tree)."""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    assert parts[0] == b"P6" and parts[3] == b"255", "not an 8-bit PPM"
    return int(parts[1]), int(parts[2]), data[pos:]


def main():
    path, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:6])
    skip = tuple(map(int, sys.argv[6:10])) if len(sys.argv) >= 10 else None  # a region to ignore (the clock)
    width, height, px = read_ppm(path)
    black = snow = colour = total = 0
    for y in range(y0, min(y0 + h, height)):
        for x in range(x0, min(x0 + w, width)):
            if skip and skip[0] <= x < skip[0] + skip[2] and skip[1] <= y < skip[1] + skip[3]:
                continue
            i = (y * width + x) * 3
            r, g, b = px[i], px[i + 1], px[i + 2]
            total += 1
            hi, lo = max(r, g, b), min(r, g, b)
            if hi < 24:
                black += 1
            elif hi - lo < 24 and hi > 60:
                snow += 1
            elif hi - lo > 40:
                colour += 1
    print(f"total={total} black={black} snow={snow} colour={colour}")


main()
