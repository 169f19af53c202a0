#!/usr/bin/env python3
"""End-to-end tests of snowmere on Wayland compositors other than sway:
weston's headless back end with the pixman renderer and with the GL one
(llvmpipe; screenshots by weston-screenshooter, which weston offers only with
--debug), cage and phoc on the headless wlroots back end with the pixman
renderer (grim), and phoc nested in a headless sway, which gives it a seat
and two outputs. Each case checks that the scene shows, not a black picture.
Exit status: 0 passed, 1 failed, 77 skipped.

Usage: compositors_e2e.py --saver PATH [--helper PATH] CASE
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e_common import Failure, Skip, check, run_case, stop, wait_for  # noqa: E402
import wayland_e2e  # noqa: E402
from wayland_e2e import Image, Sway  # noqa: E402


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

    def saver_shows_scene(self, args):
        """The saver started with args shows the scene and is still running
        then; it is stopped afterwards."""
        s = self.start_saver(args)
        try:
            print(" ".join(args) + ":")
            self.scene_shown()
            check(s.poll() is None, "%s ended: %s" % (" ".join(args), self.saver_stderr()))
        finally:
            stop(s)

    def scene_shown(self, timeout=60, output=None):
        """Waits for the scene (on one output when told): the clock's yellow,
        top left, and more lit than black. A black picture never gets there."""
        def ready():
            if self.proc.poll() is not None:
                raise Failure("the compositor ended: %s" % self.log_text())
            img = self.shot(output)
            return img if img and img.yellow((0, 0, img.w // 4, img.h // 8)) > 0.002 else None
        try:
            img = wait_for(ready, timeout, "the scene", step=0.5)
        except Failure:
            img = self.shot(output)
            lit = img.lit() if img else 0
            raise Failure("no scene shown%s (%.3f of the picture lit); saver's stderr: %s"
                          % (" on " + output if output else "", lit, self.saver_stderr()))
        print("scene shown%s: %.2f of the picture lit" % (" on " + output if output else "", img.lit()))

    def start_saver(self, args):
        return subprocess.Popen([ARGS.saver] + args, env=self.env, stdout=subprocess.DEVNULL, stderr=self.saver_err)

    def close(self):
        if self.proc:
            stop(self.proc)
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


class Weston(Compositor):
    """weston's headless back end; renderer "pixman" or "gl" (llvmpipe, on
    EGL's surfaceless platform)."""

    def __init__(self, renderer):
        super().__init__(["weston", "weston-screenshooter"])
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, HOME=self.tmp)
        for k in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"):
            self.env.pop(k, None)
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-" + renderer, "--debug", "--idle-time=0",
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

    def shot(self, output=None):
        for f in os.listdir(self.shots):
            os.unlink(os.path.join(self.shots, f))
        r = subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.shots, capture_output=True, timeout=20)
        names = os.listdir(self.shots)
        if r.returncode != 0 or not names:
            return None
        with open(os.path.join(self.shots, names[0]), "rb") as f:
            return png_image(f.read())


class Cage(Compositor):
    """cage runs the saver as its one application. cage, like every wlroots
    compositor here, refuses root: then it runs as the user nobody."""

    def __init__(self, saver_args):
        super().__init__(["cage", "grim"])
        drop = wayland_e2e.as_nobody(self.run_dir)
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

    def shot(self, output=None):
        cmd = ["grim", "-t", "ppm"] + (["-o", output] if output else []) + ["-"]
        r = subprocess.run(cmd, env=self.env, capture_output=True, timeout=20)
        return Image(r.stdout) if r.returncode == 0 else None


class Phoc(Compositor):
    """phoc on the headless wlroots back end, which gives it no input device
    and so no seat; or, given a headless sway as outer, nested in it (the
    wayland back end) with two outputs that are windows of the outer sway and
    a seat with the outer seat's keyboard. phoc runs as nobody when we are
    root, as cage and the sways do."""

    def __init__(self, outer=None, outputs=2):
        super().__init__(["phoc", "grim"] + (["wtype"] if outer else []))
        drop = wayland_e2e.as_nobody(self.run_dir)
        config = os.path.join(self.tmp, "phoc.ini")
        with open(config, "w") as f:
            f.write("[core]\nxwayland=false\n")
        os.chmod(config, 0o644)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, WLR_RENDERER="pixman", HOME=self.tmp)
        for k in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK"):
            env.pop(k, None)
        if outer:
            env.update(WLR_BACKENDS="wayland", WLR_WL_OUTPUTS=str(outputs),
                       WAYLAND_DISPLAY=os.path.join(outer.env["XDG_RUNTIME_DIR"], outer.env["WAYLAND_DISPLAY"]))
        else:
            env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1")
        self.proc = subprocess.Popen(drop + ["phoc", "-C", config], env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            def ready():
                if self.proc.poll() is not None:
                    raise Failure("phoc ended at start: %s" % self.log_text())
                ways = [n for n in os.listdir(self.run_dir) if n.startswith("wayland-") and not n.endswith(".lock")]
                return ways and ways[0]
            self.env = dict(env, WAYLAND_DISPLAY=wait_for(ready, 30, "phoc to start"), ASAN_OPTIONS="detect_leaks=0")
            for k in ("WLR_BACKENDS", "WLR_WL_OUTPUTS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER"):
                self.env.pop(k, None)
        except BaseException:
            self.close()
            raise

    shot = Cage.shot


def ended(proc, timeout, what):
    """proc's exit status, once it has ended within timeout seconds."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%s: still running after %d s" % (what, timeout))


def case_weston_pixman():
    """/s on weston with the pixman renderer shows the scene."""
    w = Weston("pixman")
    try:
        w.saver_shows_scene(["/s"])
    finally:
        w.close()


def case_weston_gl():
    """/s on weston with the GL renderer (llvmpipe) shows the scene; weston
    has no layer shell, so --wallpaper ends with status 2 and says so."""
    w = Weston("gl")
    try:
        w.saver_shows_scene(["/s"])
        r = subprocess.run([ARGS.saver, "--wallpaper"], env=w.env, capture_output=True, text=True, timeout=60)
        check(r.returncode == 2 and "no layer shell" in r.stderr,
              "--wallpaper without a layer shell: status %d, %r" % (r.returncode, r.stderr))
    finally:
        w.close()


def case_cage_pixman():
    """/s as cage's application, composited by pixman, shows the scene."""
    c = Cage(["/s"])
    try:
        c.scene_shown()
    finally:
        c.close()


def case_phoc():
    """On a headless phoc (layer shell, screencopy, no seat) /s and then
    --wallpaper show the scene."""
    p = Phoc()
    try:
        for args in (["/s"], ["--wallpaper"]):
            p.saver_shows_scene(args)
    finally:
        p.close()


def case_phoc_nested():
    """On phoc nested in a headless sway (a seat, two outputs): /s shows the
    scene on both outputs and a key ends it with status 0."""
    if not ARGS.helper:
        raise Skip("no --helper given (the sway's pointer)")
    outer = Sway()
    try:
        p = Phoc(outer, outputs=2)
        try:
            s = p.start_saver(["/s"])
            try:
                for name in ("WL-1", "WL-2"):
                    p.scene_shown(output=name)
                subprocess.run(["wtype", "a"], env=p.env, check=True, timeout=15)
                rc = ended(s, 20, "/s after a key")
                check(rc == 0, "/s ended on a key with status %d: %s" % (rc, p.saver_stderr()))
            finally:
                stop(s)
        finally:
            p.close()
    finally:
        outer.close()


CASES = {"weston_pixman": case_weston_pixman, "weston_gl": case_weston_gl, "cage_pixman": case_cage_pixman,
         "phoc": case_phoc, "phoc_nested": case_phoc_nested}


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--saver", required=True)
    ap.add_argument("--helper", help="e2e_wl_helper, for the cases that nest in a sway")
    ap.add_argument("case", choices=sorted(CASES))
    ARGS = wayland_e2e.ARGS = ap.parse_args()
    return run_case(CASES[ARGS.case])


if __name__ == "__main__":
    sys.exit(main())
