#!/usr/bin/env python3
"""Writes the Linux icon theme images of Snowmere: the pine under snow that
the Windows build draws (platform/win32/make_icon.py), as PNGs in the hicolor
layout, OUT_DIR/NxN/apps/NAME.png for every size. Standard library only; the
same input gives the same bytes.

Usage: make_hicolor.py OUT_DIR NAME
"""
import os
import runpy
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)


def load_drawing():
    """The Windows icon script's functions (its main part does not run)."""
    here = os.path.dirname(os.path.abspath(__file__))
    return runpy.run_path(os.path.join(here, "..", "..", "platform", "win32", "make_icon.py"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, name = sys.argv[1], sys.argv[2]
    drawing = load_drawing()
    for size in SIZES:
        folder = os.path.join(out, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        data = drawing["png"](drawing["render"](size))
        path = os.path.join(folder, name + ".png")
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)


main()
