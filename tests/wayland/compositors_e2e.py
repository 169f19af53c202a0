#!/usr/bin/env python3
"""End-to-end tests of snowmere on Wayland compositors other than sway, which
composite in software: weston's headless back end with the pixman renderer
(screenshots by weston-screenshooter, which weston offers only with --debug)
and cage on the headless wlroots back end with the pixman renderer (grim).
Each case checks that the scene shows, not a black picture.
Exit status: 0 passed, 1 failed, 77 skipped.

Usage: compositors_e2e.py --saver PATH CASE
"""
import argparse
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e_common import SKIP, Failure, Skip, check, stop, wait_for  # noqa: E402
from wayland_e2e import Image  # noqa: E402


def png_image(data):
    """An 8-bit RGB or RGBA PNG (what weston-screenshooter writes) as an Image."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and ctype in (2, 6) and interlace == 0, "PNG of a kind not read here")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if bpp == 3 else bytes(v for j, v in enumerate(line) if j % 4 != 3))
        prev = line
    img = Image.__new__(Image)
    img.w, img.h, img.px = w, h, b"".join(rows)
    return img


class Compositor:
    """A private compositor in a runtime directory of its own; the saver runs
    as its client."""

    def __init__(self, tools):
        for tool in tools:
            if not shutil.which(tool):
                raise Skip("%s is not installed" % tool)
        self.tmp = tempfile.mkdtemp(prefix="snowmere-comp-")
        os.chmod(self.tmp, 0o755)
        self.run_dir = os.path.join(self.tmp, "run")
        os.mkdir(self.run_dir, 0o700)
        self.log = open(os.path.join(self.tmp, "compositor.log"), "w")
        self.proc = None
        self.saver_err = tempfile.TemporaryFile()

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()[-2000:]

    def saver_stderr(self):
        self.saver_err.seek(0)
        return self.saver_err.read().decode(errors="replace")

    def scene_shown(self, timeout=60):
        """Waits for the scene: the clock's yellow, top left, and more lit
        than black. A black picture never gets there."""
        def ready():
            if self.proc.poll() is not None:
                raise Failure("the compositor ended: %s" % self.log_text())
            img = self.shot()
            return img if img and img.yellow((0, 0, img.w // 4, img.h // 8)) > 0.002 else None
        try:
            img = wait_for(ready, timeout, "the scene", step=0.5)
        except Failure:
            img = self.shot()
            lit = img.lit() if img else 0
            raise Failure("no scene shown (%.3f of the picture lit); saver's stderr: %s" % (lit, self.saver_stderr()))
        print("scene shown: %.2f of the picture lit" % img.lit())

    def close(self):
        if self.proc:
            stop(self.proc)
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


class Weston(Compositor):
    def __init__(self):
        super().__init__(["weston", "weston-screenshooter"])
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, HOME=self.tmp)
        for k in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"):
            self.env.pop(k, None)
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--idle-time=0",
             "--width=1280", "--height=720", "--socket=weston-snowmere", "--shell=desktop-shell.so"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wait_for(lambda: self._alive() and os.path.exists(os.path.join(self.run_dir, "weston-snowmere")), 20,
                 "weston to start")
        self.env["WAYLAND_DISPLAY"] = "weston-snowmere"
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.shots = os.path.join(self.tmp, "shots")
        os.mkdir(self.shots)

    def _alive(self):
        if self.proc.poll() is not None:
            raise Failure("weston ended at start: %s" % self.log_text())
        return True

    def shot(self):
        for f in os.listdir(self.shots):
            os.unlink(os.path.join(self.shots, f))
        r = subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.shots, capture_output=True, timeout=20)
        names = os.listdir(self.shots)
        if r.returncode != 0 or not names:
            return None
        with open(os.path.join(self.shots, names[0]), "rb") as f:
            return png_image(f.read())

    def start_saver(self, args):
        return subprocess.Popen([ARGS.saver] + args, env=self.env, stdout=subprocess.DEVNULL, stderr=self.saver_err)


class Cage(Compositor):
    """cage runs the saver as its one application. cage, like every wlroots
    compositor here, refuses root: then it runs as the user nobody."""

    def __init__(self, saver_args):
        super().__init__(["cage", "grim"])
        drop = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.run_dir, nobody.pw_uid, nobody.pw_gid)
            drop = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups"]
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", HOME=self.tmp, ASAN_OPTIONS="detect_leaks=0")
        for k in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"):
            env.pop(k, None)
        self.proc = subprocess.Popen(drop + ["cage", "--", ARGS.saver] + saver_args, env=env, stdout=self.log,
                                     stderr=self.saver_err, stdin=subprocess.DEVNULL)

        def ready():
            if self.proc.poll() is not None:
                raise Failure("cage ended at start: %s%s" % (self.log_text(), self.saver_stderr()))
            ways = [n for n in os.listdir(self.run_dir) if n.startswith("wayland-") and not n.endswith(".lock")]
            return ways and ways[0]
        self.env = dict(env, WAYLAND_DISPLAY=wait_for(ready, 20, "cage to start"))

    def shot(self):
        r = subprocess.run(["grim", "-t", "ppm", "-"], env=self.env, capture_output=True, timeout=20)
        return Image(r.stdout) if r.returncode == 0 else None


def case_weston_pixman():
    """/s on weston with the pixman renderer shows the scene."""
    w = Weston()
    try:
        s = w.start_saver(["/s"])
        try:
            w.scene_shown()
            check(s.poll() is None, "the saver ended: %s" % w.saver_stderr())
        finally:
            stop(s)
    finally:
        w.close()


def case_cage_pixman():
    """/s as cage's application, composited by pixman, shows the scene."""
    c = Cage(["/s"])
    try:
        c.scene_shown()
    finally:
        c.close()


CASES = {"weston_pixman": case_weston_pixman, "cage_pixman": case_cage_pixman}


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--saver", required=True)
    ap.add_argument("case", choices=sorted(CASES))
    ARGS = ap.parse_args()
    try:
        CASES[ARGS.case]()
    except Skip as e:
        print("SKIPPED: %s" % e)
        return SKIP
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
