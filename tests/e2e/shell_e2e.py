#!/usr/bin/env python3
"""End-to-end tests of the snowmere program: each case starts a private Xvfb,
runs the real binary in it and drives it with real X input (xdotool, XTest).
Every wait has a timeout. Exit status: 0 passed, 1 failed, 77 skipped.

Usage: shell_e2e.py --saver PATH --host PATH [--version V] CASE
"""
import argparse
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e_common import Failure, Skip, check, run_case, stop, wait_for  # noqa: E402
from xquery import XQuery  # noqa: E402


XVFB_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib", "xvfb_server.sh")


class Xvfb:
    """A private X server on a free display (tests/lib/xvfb_server.sh, which
    keeps it while our pipe to it stays open)."""

    def __init__(self, width=1280, height=720, depth=24, extra=()):
        self.proc = subprocess.Popen(
            [XVFB_SERVER, "-screen", "0", "%dx%dx%d" % (width, height, depth)] + list(extra),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith(":"):
            self.close()
            raise Failure("no Xvfb could be started: " + self.proc.stderr.read().strip())
        self.display = line
        self.env = dict(os.environ, DISPLAY=self.display)
        # The saver would choose a Wayland session's compositor over this server.
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("XSCREENSAVER_WINDOW", None)
        # Sanitizer builds: the GL, X and font libraries keep allocations
        # for the process's life, and their stacks cannot be unwound for a
        # suppression to match. Leak checking of the saver's own code is the
        # unit tests' job; here address and undefined-behaviour errors count.
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        # The windows, titles and pixels that cases poll for are asked over
        # one connection (no process per question).
        try:
            self.q = XQuery(self.display)
        except OSError as e:
            self.close()
            raise Failure("the test cannot reach its own Xvfb: %s" % e)

    def close(self):
        if getattr(self, "q", None):
            self.q.close()
        if self.proc.stdin and not self.proc.stdin.closed:
            self.proc.stdin.close()  # the helper stops the server
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            stop(self.proc)

    def run(self, *cmd, timeout=15):
        return subprocess.run(list(cmd), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, text=True)

    def xdo(self, *args):
        return self.run("xdotool", *args)

    def visible_saver_windows(self):
        """Shown main windows: titled "fMain" until statistics replace it
        (the settings dialog shares the class name)."""
        return [w for w in self.q.search(visible=True, wm_class="Snowmere")
                if self.title(w).startswith(("FPS: ", "fMain"))]

    def visible_windows_of(self, pid):
        return self.q.search(visible=True, pid=pid)

    def title(self, wid):
        return self.q.name(int(wid))

    def find_name(self, regex):
        return self.q.search(name=regex)

    def mean_brightness(self, wid, crop=None):
        """Mean grey level (Rec. 709 luma of the stored values, as
        ImageMagick's gray colorspace gives) of the window, or of its region
        crop (WxH+X+Y)."""
        def luma(row):
            return (0.212656 * sum(row[2::4]) + 0.715158 * sum(row[1::4]) + 0.072186 * sum(row[0::4])) / 255.0
        return self.measure(wid, crop, luma, ["-colorspace", "gray"])

    def yellow_share(self, wid, crop):
        """Share of clearly yellow pixels (the clock's colour) in a region."""
        def yellow(row):
            # r > 0.5, g > 0.5, b < 0.3 of 255 in 8-bit values.
            return sum(1 for b, g, r in zip(row[0::4], row[1::4], row[2::4]) if r >= 128 and g >= 128 and b <= 76)
        return self.measure(wid, crop, yellow, ["-fx", "(r>0.5&&g>0.5&&b<0.3)?1:0"])

    def measure(self, wid, crop, row_sum, ops):
        """The mean per pixel of row_sum(row of BGRX bytes) over the window's
        pixels or the crop of them (0 for none); ImageMagick's ops and mean
        where the window's pixels are not 32-bit RGB."""
        px = self.q.pixels(int(wid))
        if px is not None:
            w, h, rows = _crop(px, crop)
            return sum(row_sum(row) for row in rows) / (w * h) if w * h else 0.0
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            p = subprocess.run(["import", "-window", str(wid), f.name], env=self.env, timeout=20,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            check(p.returncode == 0, "screenshot of window %s failed: %s" % (wid, p.stderr))
            region = ["-crop", crop, "+repage"] if crop else []
            m = subprocess.run(["convert", f.name] + region + ops + ["-format", "%[fx:mean]", "info:"],
                               stdout=subprocess.PIPE, text=True, timeout=20)
            return float(m.stdout.strip() or 0)


def _crop(px, crop):
    """(width, height, rows) of the region WxH+X+Y of the window's pixels
    (w, h, stride, data), cut to the window as ImageMagick's -crop does."""
    w, h, stride, data = px
    x0, y0, x1, y1 = 0, 0, w, h
    if crop:
        m = re.match(r"^(\d+)x(\d+)\+(\d+)\+(\d+)$", crop)
        check(m, "bad crop %r" % crop)
        cw, ch, cx, cy = (int(v) for v in m.groups())
        x0, y0 = min(cx, w), min(cy, h)
        x1, y1 = min(cx + cw, w), min(cy + ch, h)
    rows = [data[y * stride + x0 * 4:y * stride + x1 * 4] for y in range(y0, y1)]
    return x1 - x0, y1 - y0, rows


class Saver:
    def __init__(self, x, args, env=None, saver=None):
        self.x = x
        self.err = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen([saver or ARGS.saver] + list(args), env=env or x.env,
                                     stdout=subprocess.DEVNULL, stderr=self.err)

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout, what):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("snowmere still running %.0f s after %s" % (timeout, what))

    def expect_exit(self, timeout, what):
        code = self.wait_exit(timeout, what)
        check(code == 0, "exit status %d after %s: %s" % (code, what, self.stderr()[-2000:]))

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def window(self, timeout=30):
        """The shown main window once frames run (the title has statistics)."""
        def ready():
            for w in self.x.visible_saver_windows():
                if self.x.title(w).startswith("FPS: "):
                    return w
            check(self.alive(), "snowmere ended early: " + self.stderr())
            return None
        return wait_for(ready, timeout, "the saver window with statistics")

    def stop(self):
        stop(self.proc)


class Host:
    """A window of another program that the saver draws into."""

    def __init__(self, x, w=320, h=240, title=None, wm_class=None):
        extra = [title, wm_class] if title else []
        self.proc = subprocess.Popen([ARGS.host, str(w), str(h)] + extra, env=x.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        line = self._line(10)
        self.wid = int(line)

    def _line(self, timeout):
        if not select.select([self.proc.stdout], [], [], timeout)[0]:
            raise Failure("host window helper did not answer")
        return self.proc.stdout.readline().strip()

    def do(self, cmd):
        self.proc.stdin.write(cmd + "\n")
        self.proc.stdin.flush()
        check(self._line(10) == "ok " + cmd, "host window helper failed at " + cmd)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.do("quit")
            except (Failure, BrokenPipeError):
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def alive_for(s, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        check(s.alive(), "snowmere closed after " + what)
        time.sleep(0.1)


# ---------------------------------------------------------------- cases

def case_mode_table(x):
    # Screen saver mode: shown full screen, titled by its statistics.
    for args in (["/s"], ["/S"], ["/a", "1234"], ["p"]):
        s = Saver(x, args)
        try:
            w = s.window()
            geo = x.xdo("getwindowgeometry", str(w)).stdout
            check("1280x720" in geo, "%s: window does not cover the screen: %s" % (args, geo))
            check(x.find_name("^ScreenSaver$"), "%s: no application window titled ScreenSaver" % args)
        finally:
            s.stop()


def case_settings_mode(x):
    for args in (["/c:1234"], ["-C"], ["xc"]):
        s = Saver(x, args)
        try:
            def shown():
                if not s.alive():
                    raise Failure("%s: ended without a dialog: %s" % (args, s.stderr()))
                return x.visible_windows_of(s.proc.pid)
            wins = wait_for(shown, 20, "%s: the settings dialog" % args)
            check(not x.visible_saver_windows(), "%s: the saver window was shown" % args)
            check(all(not x.title(w).startswith("FPS") for w in wins), "%s: frames ran" % args)
        finally:
            s.stop()


def case_interactive_escape(x):
    s = Saver(x, [])
    try:
        s.window()
        check(x.find_name("^Snowmere$"), "no application window titled Snowmere")
        x.xdo("key", "Escape")
        s.expect_exit(10, "Escape")
    finally:
        s.stop()


def case_interactive_keys_and_click(x):
    s = Saver(x, [])
    try:
        s.window()
        for k in ("a", "Z", "5", "space", "Return", "Shift_L", "Left", "Up", "Right", "Down", "F1"):
            x.xdo("key", k)
        x.xdo("click", "1")
        x.xdo("mousemove_relative", "--", "-60", "0")
        alive_for(s, 1.5, "keys, a click and a mouse move in interactive mode")
        x.xdo("key", "Escape")
        s.expect_exit(10, "Escape")
    finally:
        s.stop()


def case_saver_keys_close(x):
    for key in ("Escape", "Return", "Shift_L", "Left", "Up", "Right", "Down", "a", "F5"):
        s = Saver(x, ["/s"])
        try:
            s.window()
            x.xdo("key", key)
            s.expect_exit(10, "key " + key)
        finally:
            s.stop()


def case_saver_space_and_small_moves(x):
    for first, last in (((5, 5), (1, 0)), ((5, 5), (0, 1)), ((-5, -5), (-1, 0)), ((-5, -5), (0, -1))):
        x.xdo("mousemove", "640", "360")
        s = Saver(x, ["/s"])
        try:
            s.window()
            x.xdo("key", "space")
            x.xdo("mousemove_relative", "--", str(first[0]), str(first[1]))
            alive_for(s, 1.0, "space and a move of %s" % (first,))
            x.xdo("mousemove_relative", "--", str(last[0]), str(last[1]))
            s.expect_exit(10, "a sixth pixel %s" % (last,))
        finally:
            s.stop()


def case_saver_click_closes(x):
    s = Saver(x, ["/s"])
    try:
        s.window()
        x.xdo("click", "1")
        s.expect_exit(10, "a click")
    finally:
        s.stop()


def case_preview_into_host(x):
    for fmt in ("%d", "0x%x"):
        h = Host(x)
        s = Saver(x, ["/p", fmt % h.wid])
        try:
            wait_for(lambda: x.mean_brightness(h.wid) > 0.004 or not s.alive(), 30, "a picture in the host window")
            check(s.alive(), "preview ended: " + s.stderr())
            check(not x.visible_saver_windows(), "the preview showed a window of its own")
            h.do("destroy")
            s.expect_exit(10, "the host window was destroyed")
        finally:
            s.stop()
            h.close()


def case_preview_host_unmapped(x):
    h = Host(x)
    s = Saver(x, ["/P", str(h.wid)])
    try:
        wait_for(lambda: x.mean_brightness(h.wid) > 0.004, 30, "a picture in the host window")
        h.do("unmap")
        s.expect_exit(10, "the host window was unmapped")
    finally:
        s.stop()
        h.close()


def case_preview_alone(x):
    # Nothing to draw into: a message and status 2, as --window-id without
    # an id gives, and no window.
    for args in (["/p"], ["--window-id"]):
        s = Saver(x, args)
        try:
            code = s.wait_exit(30, "%s alone" % args)
            err = s.stderr()
            check(code == 2, "%s: exit status %d" % (args, code))
            check(err == "snowmere: %s: no window id given\n" % args[0], "%s: stderr %r" % (args, err))
            check(not x.visible_saver_windows(), "a window was left shown")
        finally:
            s.stop()


def case_bad_preview_ids(x):
    h = Host(x)
    try:
        # Window ids are 32-bit: 2^32 + the host's id is no way to name the
        # host (it must not be cut to it), and a long word is echoed cut.
        above = str((1 << 32) + h.wid)
        for args in (["/p", "abc"], ["/p", "12ab"], ["/p", "0x"], ["/p", "4000000000"], ["/p", "0x3fffff0"],
                     ["--window-id", "nope"], ["/p", above], ["/p", "0x%x" % ((1 << 32) + h.wid)],
                     ["--window-id", above], ["/p", "9" * 200]):
            s = Saver(x, args)
            try:
                code = s.wait_exit(10, "a bad id %s" % args)
                err = s.stderr()
                check(code != 0, "%s: exit status 0" % args)
                check(code > 0, "%s: killed by signal %d" % (args, -code))
                check(err.count("\n") == 1 and err.startswith("snowmere: "), "%s: stderr %r" % (args, err))
                check(len(err) < 100, "%s: the bad word was echoed whole: %r" % (args, err))
            finally:
                s.stop()
    finally:
        h.close()


def case_saver_beside_interactive(x):
    i = Saver(x, [])
    try:
        i.window()
        s = Saver(x, ["/s"])
        try:
            s.expect_exit(10, "a screen saver start beside an interactive instance")
            check(len(x.visible_saver_windows()) == 1, "a second window was shown")
        finally:
            s.stop()
        # Interactive beside anything is not prevented.
        j = Saver(x, [])
        try:
            wait_for(lambda: len(x.visible_saver_windows()) == 2, 30, "a second interactive instance")
        finally:
            j.stop()
    finally:
        i.stop()


STAT_LINE = re.compile(r"^FPS: \d+(\.\d{1,2})?   Units: \d+   (\d+(\.\d{1,3})?|-)мс/юнит   "
                       r"Draw: (\d+|-)%   Calc: (\d+|-)%$")


def case_statistics_title(x):
    s = Saver(x, [])
    try:
        w = s.window()
        t = x.title(w)
        check(STAT_LINE.match(t), "title %r" % t)
        units = int(re.search(r"Units: (\d+)", t).group(1))
        check(300 <= units <= 400, "units %d" % units)
        # WM_NAME carries the same line.
        p = x.run("xprop", "-id", str(w), "-notype", "WM_NAME")
        check("FPS: " in p.stdout, "WM_NAME: %r" % p.stdout)
        # The title is renewed about twice a second.
        seen = {t}
        wait_for(lambda: seen.add(x.title(w)) or len(seen) >= 3, 10, "new statistics")
    finally:
        s.stop()


def case_sigterm(x):
    # The process ends by the signal itself (as a daemon that sent it
    # expects), after its own cleanup: promptly, nothing reported, no
    # window left behind.
    h = Host(x, 640, 480)
    try:
        for args, env in ((["/s"], None), ([], None), (["--root"], dict(x.env, XSCREENSAVER_WINDOW=str(h.wid)))):
            s = Saver(x, args, env=env)
            try:
                if env:
                    wait_for(lambda: x.mean_brightness(h.wid) > 0.004 or not s.alive(), 30, "a picture in the host")
                else:
                    s.window()
                t0 = time.monotonic()
                s.proc.send_signal(signal.SIGTERM)
                code = s.wait_exit(5, "SIGTERM")
                check(code == -signal.SIGTERM, "%s: wait status %d after SIGTERM, not the signal" % (args, code))
                check(s.stderr() == "", "%s: stderr %r" % (args, s.stderr()))
                check(not x.visible_saver_windows() and not x.find_name("^(Snowmere|ScreenSaver)$"),
                      "%s: a window was left" % args)
                print("%s: ended %.0f ms after SIGTERM" % (args, (time.monotonic() - t0) * 1000))
            finally:
                s.stop()
    finally:
        h.close()


def case_xscreensaver_host(x):
    h = Host(x, 640, 480)
    try:
        for how in ("env", "flag"):
            if how == "env":
                env = dict(x.env, XSCREENSAVER_WINDOW="0x%x" % h.wid)
                s = Saver(x, [], env=env)
            else:
                s = Saver(x, ["--window-id", str(h.wid)])
            try:
                wait_for(lambda: x.mean_brightness(h.wid) > 0.004 or not s.alive(), 30, "a picture in the host")
                check(s.alive(), "%s: ended: %s" % (how, s.stderr()))
                check(not x.visible_saver_windows(), "%s: a window of its own was shown" % how)
                # Input is the host's business.
                x.xdo("mousemove", "100", "100")
                x.xdo("click", "1")
                x.xdo("key", "Escape")
                alive_for(s, 1.0, "input over the host window")
                s.proc.send_signal(signal.SIGTERM)
                code = s.wait_exit(5, "SIGTERM")
                check(code == -signal.SIGTERM, "%s: wait status %d after SIGTERM" % (how, code))
            finally:
                s.stop()
    finally:
        h.close()


def case_help_version(x):
    # Answered without a display, before the mode rule.
    env = dict(x.env)
    env.pop("DISPLAY")
    for args in (["--help"], ["-h"], ["--version"]):
        p = subprocess.run([ARGS.saver] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=10, text=True)
        check(p.returncode == 0, "%s: exit status %d: %s" % (args, p.returncode, p.stderr))
        check(p.stderr == "", "%s: stderr %r" % (args, p.stderr))
        if args == ["--version"]:
            # The version first, then the copyright and the licence.
            lines = p.stdout.splitlines()
            check(lines[:2] == ["snowmere %s" % ARGS.version, "Copyright (c) 2026 the Snowmere authors"]
                  and len(lines) == 3 and "MIT" in lines[2], "--version printed %r" % p.stdout)
        else:
            for part in ("Usage: snowmere", "Modes", "Options", "Files", "Environment"):
                check(part in p.stdout, "%s: no %r in %r" % (args, part, p.stdout))


def mapped_toolkit(pid):
    """The GTK libraries and the dialog module mapped into a running process."""
    with open("/proc/%d/maps" % pid) as f:
        names = {line.split()[-1] for line in f if len(line.split()) >= 6}
    return sorted(n for n in names if re.search(r"/lib(gtk|gdk)-3\.so|/libsnowmere-gtk\.so", n))


def case_toolkit_only_for_settings(x):
    # GTK is neither linked nor loaded to print or to draw: only the
    # settings mode loads it, through the dialog module.
    ldd = subprocess.run(["ldd", ARGS.saver], stdout=subprocess.PIPE, text=True, timeout=20).stdout
    check(not re.search(r"lib(gtk|gdk)-3", ldd), "the saver links GTK:\n" + ldd)
    env = dict(x.env, LD_DEBUG="files")
    p = subprocess.run([ARGS.saver, "--version"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True, timeout=20)
    loaded = re.findall(r"file=(\S+)", p.stderr)
    check(loaded and not [f for f in loaded if re.search(r"gtk|gdk", f)], "--version loaded %s" % loaded)

    s = Saver(x, ["/s"])
    try:
        s.window()
        check(not mapped_toolkit(s.proc.pid), "/s has %s mapped" % mapped_toolkit(s.proc.pid))
    finally:
        s.stop()

    s = Saver(x, ["/c"])
    try:
        def shown():
            check(s.alive(), "/c ended without a dialog: " + s.stderr())
            return x.visible_windows_of(s.proc.pid)
        wait_for(shown, 30, "the settings dialog")
        mapped = " ".join(mapped_toolkit(s.proc.pid))
        check("libsnowmere-gtk.so" in mapped and "libgtk-3" in mapped, "/c shows its dialog with only: " + mapped)
    finally:
        s.stop()


def case_settings_module_missing(x):
    # A saver installed without its dialog module says so; the other modes
    # still run.
    with tempfile.TemporaryDirectory() as d:
        os.makedirs(os.path.join(d, "bin"))
        saver = os.path.join(d, "bin", "snowmere")
        subprocess.run(["cp", ARGS.saver, saver], check=True)
        s = Saver(x, ["/c"], saver=saver)
        code = s.wait_exit(30, "/c without its module")
        err = s.stderr()
        check(code == 1, "/c without its module: exit status %d: %s" % (code, err))
        check("cannot show the settings" in err and "libsnowmere-gtk.so" in err and os.path.join(d, "lib", "snowmere", "modules") in err,
              "/c without its module says: %r" % err)
        s = Saver(x, ["/s"], saver=saver)
        try:
            s.window()
        finally:
            s.stop()


def case_no_gl(x):
    # A server without GLX, and one whose only visuals GL cannot use: one
    # line on stderr and status 1 in every mode, never a black screen.
    for name, server in (("no GLX", dict(extra=["-extension", "GLX"])), ("8-bit screen", dict(depth=8))):
        y = Xvfb(**server)
        try:
            h = Host(y)
            try:
                for args, env in (([], None), (["/s"], None), (["/p", str(h.wid)], None),
                                  (["--root"], dict(y.env, XSCREENSAVER_WINDOW=str(h.wid)))):
                    s = Saver(y, args, env=env)
                    try:
                        code = s.wait_exit(15, "%s: %s" % (name, args))
                        err = s.stderr()
                        check(code == 1, "%s: %s: exit status %d" % (name, args, code))
                        check(err.count("\n") == 1 and err.startswith("snowmere: ") and
                              ("GLX" in err or "OpenGL" in err), "%s: %s: stderr %r" % (name, args, err))
                    finally:
                        s.stop()
            finally:
                h.close()
        finally:
            y.close()


def case_host_resized(x):
    # The XScreenSaver preview pane grows: the picture fills the new size,
    # not the old corner (the right half would stay black).
    h = Host(x, 320, 240)
    s = Saver(x, ["--root"], env=dict(x.env, XSCREENSAVER_WINDOW=str(h.wid)))
    try:
        wait_for(lambda: x.mean_brightness(h.wid) > 0.004 or not s.alive(), 30, "a picture in the host")
        h.do("resize 640 480")
        wait_for(lambda: x.mean_brightness(h.wid, "320x480+320+0") > 0.0005 or not s.alive(), 20,
                 "a picture in the right half of the grown host")
        check(s.alive(), "ended: " + s.stderr())
    finally:
        s.stop()
        h.close()


def case_fps_on_screen(x):
    # The statistics line is drawn under the clock (yellow, as the clock).
    s = Saver(x, ["/s", "--fps", "--time"])
    try:
        w = s.window()
        band = "900x60+0+66"  # below the clock's line (24 pt at the top left)
        wait_for(lambda: x.yellow_share(w, band) > 0.01, 20, "the statistics line under the clock")
    finally:
        s.stop()


def unloadable_library_env(x, d, soname):
    """x's environment with an empty file named soname first on the library
    path: the dynamic loader finds it and cannot load it, as on a system
    where the library is missing or broken."""
    open(os.path.join(d, soname), "w").close()
    path = os.environ.get("LD_LIBRARY_PATH")
    return dict(x.env, LD_LIBRARY_PATH=d + (":" + path if path else ""))


def case_text_library_missing(x):
    # Without FreeType the saver still draws the scene, with no clock or
    # statistics text, and says why once.
    with tempfile.TemporaryDirectory() as d:
        s = Saver(x, ["/s", "--fps", "--time"], env=unloadable_library_env(x, d, "libfreetype.so.6"))
        try:
            w = s.window()
            wait_for(lambda: x.mean_brightness(w, None) > 0.0005, 20, "the scene")
            alive_for(s, 2.0, "frames without text")
            # Text would be yellow in that band on every frame; a yellow
            # herbivore far off can walk through it: one look without yellow
            # among several over ten seconds.
            shares = []
            end = time.monotonic() + 10
            while not shares or (min(shares) > 0 and time.monotonic() < end):
                check(s.alive(), "snowmere closed after frames without text")
                shares.append(x.yellow_share(w, "900x130+0+0"))
                time.sleep(0.2)
            check(min(shares) == 0, "text drawn without FreeType: yellow in the text's band in every look %s" % shares)
            err = s.stderr()
            check(err.count("no text can be drawn") == 1 and "libfreetype.so.6" in err,
                  "stderr does not say once why there is no text: %r" % err)
        finally:
            s.stop()


def case_window(x):
    s = Saver(x, ["--window"])
    try:
        w = s.window()
        geo = x.xdo("getwindowgeometry", str(w)).stdout
        check("1280x720" not in geo, "the window covers the screen: %s" % geo)
        props = x.run("xprop", "-id", str(w), "_MOTIF_WM_HINTS", "_NET_WM_STATE").stdout
        check("FULLSCREEN" not in props and "ABOVE" not in props, "full-screen or on top: %r" % props)
        check("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0" not in props, "undecorated: %r" % props)
        check(x.find_name("^Snowmere$"), "no application window titled Snowmere")
        # Resizable, and the picture follows.
        x.xdo("windowsize", str(w), "900", "600")
        wait_for(lambda: "900x600" in x.xdo("getwindowgeometry", str(w)).stdout, 10, "the new size")
        wait_for(lambda: x.mean_brightness(w, "450x600+450+0") > 0.0005, 20, "a picture in the grown window")
        # Interactive rules: a click and a move switch and turn, Esc ends.
        x.xdo("mousemove", "--window", str(w), "100", "100")
        x.xdo("click", "1")
        x.xdo("mousemove_relative", "--", "40", "40")
        alive_for(s, 1.0, "a click and a move in the window")
        x.xdo("key", "--window", str(w), "Escape")
        s.expect_exit(10, "Escape")
    finally:
        s.stop()


def case_saver_beside_other_program_titled_snowmere(x):
    # Another program's window of that title (hollymark's error box) is no
    # running interactive instance: the screen saver starts all the same.
    h = Host(x, 200, 100, title="Snowmere", wm_class="Hollymark")
    try:
        s = Saver(x, ["/s"])
        try:
            s.window(timeout=30)
        finally:
            s.stop()
    finally:
        h.close()


class WindowManager:
    """twm on the server: iconifies on request (ICCCM WM_CHANGE_STATE) and
    places windows by itself, in the one font every server has."""

    def __init__(self, x):
        self.dir = tempfile.TemporaryDirectory()
        rc = os.path.join(self.dir.name, "twmrc")
        with open(rc, "w") as f:
            f.write('RandomPlacement\nUsePPosition "on"\nNoTitle\n')
            for font in ("TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"):
                f.write('%s "fixed"\n' % font)
        try:
            self.proc = subprocess.Popen(["twm", "-f", rc], env=dict(x.env, LC_ALL="C"), stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        except FileNotFoundError:
            self.dir.cleanup()
            raise Skip("twm is not installed (scripts/install-deps.sh)")

    def close(self):
        stop(self.proc)
        self.dir.cleanup()


def map_state(x, wid):
    return re.search(r"Map State: (\w+)", x.run("xwininfo", "-id", str(wid)).stdout or "")


def case_window_minimised(x):
    # A window on the desktop goes on while minimised (the rule that ends a
    # preview whose host disappears is not its own), and draws when restored.
    wm = WindowManager(x)
    s = Saver(x, ["--window"])
    try:
        w = s.window()

        def iconified():
            # Asked again each time: the window manager may still be starting.
            check(s.alive(), "snowmere ended when minimised: " + s.stderr())
            x.xdo("windowminimize", str(w))
            m = map_state(x, w)
            return m and m.group(1) == "IsUnMapped"
        wait_for(iconified, 20, "the window iconified by the window manager", step=0.5)
        alive_for(s, 3.0, "the window was minimised")
        x.xdo("windowmap", str(w))
        wait_for(lambda: (map_state(x, w) or [None, ""])[1] == "IsViewable", 20, "the window restored")
        seen = {x.title(w)}
        wait_for(lambda: seen.add(x.title(w)) or len(seen) >= 3, 20, "new statistics after the restore")
        wait_for(lambda: x.mean_brightness(w) > 0.004, 20, "a picture after the restore")
        x.xdo("key", "--window", str(w), "Escape")
        s.expect_exit(10, "Escape")
    finally:
        s.stop()
        wm.close()


def private_dir(d, name):
    path = os.path.join(d, name)
    os.mkdir(path, 0o700)
    return path


def case_one_saver_per_display(x):
    # A second /s of a display shows nothing and ends at once, status 0; the
    # lock of a killed saver blocks nobody; another display has its own
    # saver. The lock lives in XDG_RUNTIME_DIR, else in a private directory
    # of the temporary directory.
    y = Xvfb()
    with tempfile.TemporaryDirectory() as d:
        run = private_dir(d, "run")
        tmp = private_dir(d, "tmp")
        envs = [("XDG_RUNTIME_DIR", dict(x.env, XDG_RUNTIME_DIR=run)),
                ("no XDG_RUNTIME_DIR", {k: v for k, v in dict(x.env, TMPDIR=tmp).items() if k != "XDG_RUNTIME_DIR"})]
        savers = []
        try:
            for name, env in envs:
                first = Saver(x, ["/s"], env=env)
                savers.append(first)
                first.window()
                second = Saver(x, ["/s"], env=env)
                savers.append(second)
                code = second.wait_exit(15, "%s: a second /s on the display" % name)
                check(code == 0 and second.stderr() == "", "%s: second /s: status %d, stderr %r"
                      % (name, code, second.stderr()))
                check(len(x.visible_saver_windows()) == 1, "%s: a second saver window was shown" % name)
                # Another display: its own saver.
                other = Saver(y, ["/s"], env=dict(env, DISPLAY=y.display))
                savers.append(other)
                other.window()
                other.stop()
                first.proc.kill()
                first.proc.wait(10)
                third = Saver(x, ["/s"], env=env)
                savers.append(third)
                third.window()
                third.stop()
                wait_for(lambda: not x.visible_saver_windows(), 10, "%s: the window gone" % name)
            check(os.listdir(tmp) == ["snowmere-%d" % os.geteuid()], "fallback directory: %s" % os.listdir(tmp))
        finally:
            for v in savers:
                v.stop()
            y.close()


def case_server_lost(x):
    # The X server ends under a running saver: one line naming the display,
    # status 1, not Xlib's own report.
    y = Xvfb()
    s = Saver(y, ["/s"])
    try:
        s.window()
        # The server is the one child of the helper that started it.
        with open("/proc/%d/task/%d/children" % (y.proc.pid, y.proc.pid)) as f:
            server = int(f.read().split()[0])
        os.kill(server, signal.SIGKILL)
        code = s.wait_exit(20, "the X server was killed")
        err = s.stderr()
        check(code == 1, "exit status %d after the server was lost: %r" % (code, err))
        check(err.count("\n") == 1 and err.startswith("snowmere: ") and '"%s"' % y.display in err
              and "XIO" not in err, "stderr %r" % err)
    finally:
        s.stop()
        y.close()


# ---------------------------------------------------------------- idle daemons

class LoginManager:
    """A stand-in for the login manager on a private system bus (xss-lock
    needs one: without it, it aborts at the first screen saver event),
    offering the session "test"."""

    def __init__(self):
        self.procs = []
        python = None
        for p in (sys.executable, "/usr/bin/python3"):
            if p and subprocess.run([p, "-c", "import dbusmock"], stderr=subprocess.DEVNULL).returncode == 0:
                python = p
                break
        if not python:
            raise Skip("python3-dbusmock is not installed (scripts/install-deps.sh)")
        try:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        except FileNotFoundError:
            raise Skip("dbus-daemon is not installed")
        self.procs.append(bus)
        if not select.select([bus.stdout], [], [], 30)[0]:
            self.close()
            raise Failure("the private bus did not start")
        self.address = bus.stdout.readline().strip()
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.procs.append(subprocess.Popen([python, "-m", "dbusmock", "--system", "--template", "logind"],
                                           env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        add = ["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1", "/org/freedesktop/login1",
               "org.freedesktop.DBus.Mock.AddSession", "string:test", "string:seat0", "uint32:%d" % os.getuid(),
               "string:user", "boolean:true"]
        wait_for(lambda: subprocess.run(add, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0, 30, "the login manager's session",
                 step=0.3)

    def close(self):
        for p in reversed(self.procs):
            stop(p)


def saver_pids(x):
    return {p for p in (x.q.pid(w) for w in x.visible_saver_windows()) if p is not None}


def end_savers(x):
    for pid in saver_pids(x):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def check_documented(*lines):
    """The recipe lines a case runs are those the README and snowmere(6) give."""
    for doc in ("README.md", os.path.join("packaging", "man", "snowmere.6")):
        with open(os.path.join(SOURCE, doc), encoding="utf-8") as f:
            text = f.read().replace("\\-", "-")
        for line in lines:
            check(line in text, "%s does not give the recipe %r" % (doc, line))


def case_xss_lock(x):
    # The recipes: "xss-lock -- snowmere /s" starts the saver when the X
    # server's screen saver starts (xset s) and the saver ends on input, time
    # after time; "xss-lock -n 'snowmere /s' -- LOCKER" shows the saver first
    # and starts the locker when the screen saver's cycle ends without input
    # (the saver is ended then), while input before that ends the saver and
    # no locker starts.
    check_documented("xss-lock -- snowmere /s", "xss-lock -n 'snowmere /s' -- slock")
    login = LoginManager()
    xss = None
    d = tempfile.TemporaryDirectory()
    try:
        env = dict(x.env, DBUS_SYSTEM_BUS_ADDRESS=login.address)

        def daemon(*args):
            err = tempfile.TemporaryFile(mode="w+")
            p = subprocess.Popen(["xss-lock", "--session", "test"] + list(args), env=env,
                                 stdout=subprocess.DEVNULL, stderr=err)
            time.sleep(1)
            if p.poll() is not None:
                err.seek(0)
                raise Failure("xss-lock %s ended: %s" % (args, err.read()))
            return p

        def no_child(p):
            try:
                with open("/proc/%d/task/%d/children" % (p.pid, p.pid)) as f:
                    return not f.read().split()
            except OSError:
                return True

        def shown():
            """A saver window; else, once xss-lock has no child left, the
            idle time restarted every 10 s: xss-lock ignores an activation
            that comes while its last saver is still ending (which can take
            longer than the 2 s idle time on a loaded machine), and the
            server sends none again without input."""
            if x.visible_saver_windows():
                return True
            if time.monotonic() - last_reset[0] > 10 and no_child(xss):
                x.run("xset", "s", "reset")
                last_reset[0] = time.monotonic()
            return False

        last_reset = [0.0]
        marker = os.path.join(d.name, "locked")

        def one_round(what):
            last_reset[0] = time.monotonic()
            try:
                wait_for(shown, 60, "the saver started by xss-lock (%s)" % what)
            except Failure as e:
                kids = "none" if no_child(xss) else "some"
                raise Failure("%s; xss-lock's children: %s; the locker ran: %s" %
                              (e, kids, os.path.exists(marker)))
            check(xss.poll() is None, "xss-lock ended (%s)" % what)
            pids = saver_pids(x)
            x.xdo("key", "a")
            wait_for(lambda: not x.visible_saver_windows(), 15, "the saver gone after a key (%s)" % what)
            wait_for(lambda: not any(os.path.exists("/proc/%d" % p) for p in pids), 15, "the saver process ended")

        x.run("xset", "s", "2")
        xss = daemon("--", ARGS.saver, "/s")
        one_round("first idle time")
        one_round("second idle time")
        stop(xss)

        locker = ["sh", "-c", 'touch "$0"; sleep 60', marker]
        # The cycle: the time the notifier has to start and show the saver
        # before xss-lock ends it for the locker (over 12 s on a loaded
        # machine).
        x.run("xset", "s", "2", "30")
        xss = daemon("-n", "%s /s" % ARGS.saver, "--", *locker)
        one_round("notifier, ended by input")
        check(not os.path.exists(marker), "the locker started although input came first")
        last_reset[0] = time.monotonic()
        wait_for(shown, 60, "the saver started again")
        pids = saver_pids(x)
        wait_for(lambda: os.path.exists(marker), 90, "the locker after the cycle without input")
        wait_for(lambda: not any(os.path.exists("/proc/%d" % p) for p in pids), 15,
                 "the saver ended when the locker started")
    finally:
        if xss:
            stop(xss)
        end_savers(x)
        login.close()
        d.cleanup()


def case_xautolock(x):
    # The recipe "xautolock -time 10 -locker 'snowmere /s'" (its shortest time
    # is a minute; -locknow runs the same locker command at once): accepted,
    # the saver starts, ends on input, and starts again next time.
    check_documented("xautolock -time 10 -locker 'snowmere /s'")
    try:
        xa = subprocess.Popen(["xautolock", "-time", "1", "-locker", "%s /s" % ARGS.saver], env=x.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except FileNotFoundError:
        raise Skip("xautolock is not installed (scripts/install-deps.sh)")
    try:
        # Ready once it has marked the root window.
        wait_for(lambda: "XAUTOLOCK_SEMAPHORE_PID" in x.run("xprop", "-root").stdout or xa.poll() is not None, 30,
                 "xautolock running")
        check(xa.poll() is None, "xautolock refused the command line: " + xa.stderr.read())
        for n in (1, 2):
            def started():
                if not x.visible_saver_windows():
                    x.run("xautolock", "-locknow")
                    return None
                return True
            wait_for(started, 60, "the saver started by xautolock (%d)" % n, step=2)
            pids = saver_pids(x)
            x.xdo("key", "a")
            wait_for(lambda: not x.visible_saver_windows() and
                     not any(os.path.exists("/proc/%d" % p) for p in pids), 15, "the saver ended by a key (%d)" % n)
        check(xa.poll() is None, "xautolock ended")
    finally:
        stop(xa)
        end_savers(x)


# ---------------------------------------------------------------- monitors

def monitors_server(width, height, monitors):
    """A server of the given size split into RandR monitors, each a tuple
    (name, w, h, x, y); a leading * makes it the primary. The first takes
    over the screen's output, so that no automatic monitor is left."""
    y = Xvfb(width, height)
    for i, (name, w, h, left, top) in enumerate(monitors):
        geo = "%d/%dx%d/%d+%d+%d" % (w, w // 4, h, h // 4, left, top)
        r = y.run("xrandr", "--setmonitor", name, geo, "screen" if i == 0 else "none")
        if r.returncode != 0:
            y.close()
            raise Skip("xrandr --setmonitor failed: " + r.stderr.strip())
    listed = y.run("xrandr", "--listmonitors").stdout
    if not listed.startswith("Monitors: %d" % len(monitors)):
        y.close()
        raise Skip("this Xvfb does not take RandR monitors: " + listed)
    return y


def screenshot(x, wid, path):
    p = subprocess.run(["import", "-window", str(wid), path], env=x.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    check(p.returncode == 0, "screenshot failed: " + p.stderr)


LIT = ("-colorspace", "gray", "-threshold", "8%")  # clearly lit: the night scene is dark
# The clock's colour (an -fx expression would cost a second a region).
YELLOW = ("-fuzz", "25%", "-fill", "white", "-opaque", "yellow", "-fill", "black", "+opaque", "white",
          "-colorspace", "gray")


def regions(path, probes):
    """Share of matching pixels in each (crop, ops) region of one screenshot,
    read once."""
    cmd = ["convert", path, "-write", "mpr:s", "+delete"]
    for crop, ops in probes:
        cmd += ["(", "mpr:s", "-crop", crop, "+repage"] + list(ops) + [")"]
    out = subprocess.run(cmd + ["-format", "%[fx:mean]\n", "info:"], stdout=subprocess.PIPE, text=True,
                         timeout=60).stdout.split()
    check(len(out) == len(probes), "could not measure %s" % path)
    return [float(v) for v in out]


def differing_share(path, crop_a, crop_b):
    """Share of pixels that differ between two regions of one screenshot."""
    out = subprocess.run(["convert", path, "-write", "mpr:s", "+delete", "(", "mpr:s", "-crop", crop_a, "+repage", ")",
                          "(", "mpr:s", "-crop", crop_b, "+repage", ")", "-compose", "difference", "-composite",
                          "-colorspace", "gray", "-threshold", "4%", "-format", "%[fx:mean]", "info:"],
                         stdout=subprocess.PIPE, text=True, timeout=60).stdout.strip()
    return float(out or 0)


def keep_shot(path, name):
    """Keeps a screenshot beside the test output when asked (SNOWMERE_E2E_SHOTS=dir)."""
    d = os.environ.get("SNOWMERE_E2E_SHOTS")
    if d:
        subprocess.run(["convert", path, os.path.join(d, name)], timeout=60)


def case_monitors_two(x):
    # 3840x1080 split into two 1920x1080 monitors, the left one primary:
    # a scene and a clock on each, different pictures (different predators),
    # the statistics line on the primary only, and the input rules as ever.
    y = monitors_server(3840, 1080, [("*LEFT", 1920, 1080, 0, 0), ("RIGHT", 1920, 1080, 1920, 0)])
    s = Saver(y, ["/s", "--fps"])
    try:
        w = s.window()
        geo = y.xdo("getwindowgeometry", str(w)).stdout
        check("3840x1080" in geo, "the window does not span both monitors: " + geo)
        with tempfile.TemporaryDirectory() as d:
            shot = os.path.join(d, "two.miff")
            probes = [("1920x900+0+180", LIT), ("1920x900+1920+180", LIT), ("400x90+0+0", YELLOW),
                     ("400x90+1920+0", YELLOW), ("900x60+0+100", YELLOW), ("900x60+1920+100", YELLOW)]

            # Both cameras start at the same place and fly apart to their
            # predators: the pictures differ within seconds.
            def ready():
                screenshot(y, w, shot)
                m = regions(shot, probes)
                if not (m[0] > 0.001 and m[1] > 0.001 and m[4] > 0.005):
                    return None
                return m if differing_share(shot, "1920x900+0+180", "1920x900+1920+180") > 0.01 else None
            m = wait_for(ready, 90, "a scene on each monitor, different pictures, the statistics on the primary")
            keep_shot(shot, "monitors_two.png")
            check(m[2] > 0.01 and m[3] > 0.01, "a clock missing: %s" % m[2:4])
            check(m[5] == 0, "a statistics line on the other monitor")
        y.xdo("key", "space")
        alive_for(s, 1.0, "the space bar in screen saver mode")
        y.xdo("key", "a")
        s.expect_exit(10, "a key")
    finally:
        s.stop()
        y.close()


def case_monitors_portrait(x):
    # A 1080x1920 portrait monitor beside a 2560x1440 primary, tops aligned:
    # a scene on each, their clocks at their own top-left corners, the gap
    # under the landscape monitor black.
    y = monitors_server(3640, 1920, [("PORTRAIT", 1080, 1920, 0, 0), ("*LAND", 2560, 1440, 1080, 0)])
    s = Saver(y, ["/s"])
    try:
        w = s.window()
        with tempfile.TemporaryDirectory() as d:
            shot = os.path.join(d, "portrait.miff")
            probes = [("1080x1600+0+300", LIT), ("2560x1200+1080+200", LIT), ("2560x480+1080+1440", LIT),
                     ("500x140+0+0", YELLOW), ("500x110+1080+0", YELLOW)]

            def ready():
                screenshot(y, w, shot)
                m = regions(shot, probes)
                return m if m[0] > 0.001 and m[1] > 0.001 else None
            m = wait_for(ready, 90, "a scene on each monitor")
            keep_shot(shot, "monitors_portrait.png")
            check(m[2] == 0, "the gap under the landscape monitor is not black")
            check(m[3] > 0.01, "no clock on the portrait monitor")
            check(m[4] > 0.01, "no clock on the landscape monitor")
        # Screen saver rules: a click closes.
        y.xdo("click", "1")
        s.expect_exit(10, "a click")
    finally:
        s.stop()
        y.close()


def case_monitors_removed(x):
    # Two monitors, then both deleted (xrandr --delmonitor) while running:
    # the same process goes on with one view over the whole screen.
    y = monitors_server(3840, 1080, [("*LEFT", 1920, 1080, 0, 0), ("RIGHT", 1920, 1080, 1920, 0)])
    s = Saver(y, [])
    try:
        w = s.window()
        with tempfile.TemporaryDirectory() as d:
            shot = os.path.join(d, "removed.miff")
            probes = [("400x90+0+0", YELLOW), ("400x90+1920+0", YELLOW), ("1900x900+0+180", LIT),
                     ("1900x900+1940+180", LIT)]

            def clocks(n):
                # n views: a clock on each; one view: one clock and the scene
                # on both halves (with only RIGHT deleted so far, the left
                # monitor's view alone shows one clock and a black right half).
                def seen():
                    screenshot(y, w, shot)
                    m = regions(shot, probes)
                    if m[0] <= 0.01 or (m[1] > 0.01) != (n == 2):
                        return None
                    return m if n == 2 or (m[2] > 0.001 and m[3] > 0.001) else None
                return seen
            wait_for(clocks(2), 90, "a clock on each monitor")
            for name in ("RIGHT", "LEFT"):
                r = y.run("xrandr", "--delmonitor", name)
                check(r.returncode == 0, "xrandr --delmonitor %s: %s" % (name, r.stderr))
            wait_for(clocks(1), 90, "one view over the whole screen (one clock, the scene on both halves)")
            keep_shot(shot, "monitors_removed.png")
        check(s.alive(), "snowmere ended: " + s.stderr())
        y.xdo("key", "Escape")
        s.expect_exit(10, "Escape")
    finally:
        s.stop()
        y.close()


def case_monitors_library_missing(x):
    # The X extensions' libraries are loaded when needed. Without libXrandr
    # the monitors come from Xinerama (which the server answers from its
    # RandR monitors): still a view and a clock on each. Without libXinerama
    # as well, the screen is the one monitor: one view over both halves, one
    # clock. Each library missing is said once, and the saver runs on.
    # (libXext, which DPMS needs, cannot be taken away here: the GL driver
    # needs it too.)
    y = monitors_server(3840, 1080, [("*LEFT", 1920, 1080, 0, 0), ("RIGHT", 1920, 1080, 1920, 0)])
    probes = [("400x90+0+0", YELLOW), ("400x90+1920+0", YELLOW), ("1900x900+0+180", LIT),
              ("1900x900+1940+180", LIT)]
    try:
        for sonames, views, said in ((["libXrandr.so.2"], 2, ["no XRandR"]),
                                     (["libXrandr.so.2", "libXinerama.so.1"], 1, ["no XRandR", "no Xinerama"])):
            with tempfile.TemporaryDirectory() as d:
                for soname in sonames[1:]:
                    open(os.path.join(d, soname), "w").close()
                s = Saver(y, ["/s"], env=unloadable_library_env(y, d, sonames[0]))
                try:
                    w = s.window()
                    shot = os.path.join(d, "shot.miff")

                    # The scene on both halves and a clock at the top left;
                    # with two views, a second clock at the right half's.
                    def seen():
                        screenshot(y, w, shot)
                        m = regions(shot, probes)
                        ok = m[0] > 0.01 and m[2] > 0.001 and m[3] > 0.001 and (views == 1 or m[1] > 0.01)
                        return m if ok else None
                    m = wait_for(seen, 90, "%d view(s) with a clock each without %s" % (views, " ".join(sonames)))
                    check((m[1] > 0.01) == (views == 2), "without %s: a second clock: %s" % (sonames, m[:2]))
                    alive_for(s, 1.0, "frames without " + " ".join(sonames))
                    err = s.stderr()
                    for what, soname in zip(said, sonames):
                        check(err.count("snowmere: " + what) == 1 and soname in err,
                              "stderr does not say once %r (%s): %r" % (what, soname, err))
                finally:
                    s.stop()
    finally:
        y.close()


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--saver", required=True)
    ap.add_argument("--host", required=True)
    ap.add_argument("--version", default="")
    ap.add_argument("case")
    ARGS = ap.parse_args()
    fn = globals().get("case_" + ARGS.case)
    if not fn:
        print("unknown case " + ARGS.case)
        return 2
    x = Xvfb()
    return run_case(lambda: fn(x), ARGS.case, cleanup=x.close)


if __name__ == "__main__":
    sys.exit(main())
