#!/usr/bin/env python3
"""End-to-end tests of snowmere on Wayland: each case starts a private headless
sway (software rendering, its own XDG_RUNTIME_DIR and configuration), runs the
real binary in it, looks at it with grim and drives it with wtype and sway's
own seat commands. Every wait has a timeout.
Exit status: 0 passed, 1 failed, 77 skipped.

Usage: wayland_e2e.py --saver PATH --helper PATH --bare PATH CASE
"""
import argparse
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e_common import Failure, Skip, check, run_case, stop, wait_for  # noqa: E402


class Image:
    """A screenshot (grim's PPM): width, height and RGB bytes."""

    def __init__(self, data):
        parts = data.split(maxsplit=4)
        check(parts[0] == b"P6", "grim gave no PPM")
        self.w, self.h = int(parts[1]), int(parts[2])
        self.px = parts[4][: self.w * self.h * 3]

    def crop(self, box):
        x0, y0, x1, y1 = box
        out = Image.__new__(Image)
        out.w, out.h = x1 - x0, y1 - y0
        out.px = b"".join(self.px[(y * self.w + x0) * 3:(y * self.w + x1) * 3] for y in range(y0, y1))
        return out

    def pixels(self, box=None, step=4):
        """(r, g, b) of every step-th pixel of every step-th row of the box,
        row by row (sliced a row at a time: a test looks at many frames)."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(y0, y1, step):
            row = self.px[(y * self.w + x0) * 3:(y * self.w + x1) * 3]
            yield from zip(row[0::3 * step], row[1::3 * step], row[2::3 * step])

    def share(self, test, box=None, step=4):
        n = hits = 0
        for p in self.pixels(box, step):
            n += 1
            hits += bool(test(*p))
        return hits / max(n, 1)

    def lit(self, box=None):
        """Share of pixels that are not black: what the scene draws."""
        return self.share(lambda r, g, b: r + g + b > 60, box)

    def yellow(self, box=None):
        """Share of the clock's yellow."""
        return self.share(lambda r, g, b: r > 150 and g > 150 and b < 90, box)

    def magenta(self, box=None):
        return self.share(lambda r, g, b: r > 200 and g < 60 and b > 200, box)

    def scene(self):
        """Shares of snow (grey to white) and of units (the trees' green, the
        predators' red, the herbivores' yellow) below the clock and the
        pointer, every second pixel."""
        box = (0, 130, self.w, self.h)
        snow = self.share(lambda r, g, b: max(r, g, b) - min(r, g, b) < 40 and r + g + b > 150, box, 2)
        units = self.share(lambda r, g, b: (g > r + 40 and g > b + 40) or (r > g + 60 and r > b + 60)
                           or (r > 120 and g > 120 and b < 80), box, 2)
        return snow, units

    def blocks(self, size=80):
        out = []
        for by in range(0, self.h, size):
            for bx in range(0, self.w, size):
                px = list(self.pixels((bx, by, min(bx + size, self.w), min(by + size, self.h)), step=2))
                out.append(sum(r + g + b for r, g, b in px) / max(len(px), 1))
        return out

    def grid(self, cols=16, rows=9):
        """Mean brightness of each cell of a cols x rows grid."""
        out = []
        for r in range(rows):
            for c in range(cols):
                box = (c * self.w // cols, r * self.h // rows, (c + 1) * self.w // cols, (r + 1) * self.h // rows)
                px = list(self.pixels(box, step=3))
                out.append(sum(p[0] + p[1] + p[2] for p in px) / max(len(px), 1))
        return out

    def layout_correlation(self, other, cols=48, rows=27):
        """Correlation of two pictures' grids, each row's mean taken away."""
        def cells(img):
            g = img.grid(cols, rows)
            out = []
            for r in range(rows):
                row = g[r * cols:(r + 1) * cols]
                m = sum(row) / cols
                out += [v - m for v in row]
            return out
        # Below the clock, which stands in the same corner of every view.
        skip = cols * (rows // 5)
        a, b = cells(self)[skip:], cells(other)[skip:]
        sab = sum(x * y for x, y in zip(a, b))
        saa = sum(x * x for x in a)
        sbb = sum(y * y for y in b)
        return sab / max((saa * sbb) ** 0.5, 1e-9)

    def coarse_diff(self, other):
        """Mean difference of 80-pixel blocks' brightness: where the picture's
        masses are, not where single snowflakes went."""
        a, b = self.blocks(), other.blocks()
        return sum(abs(p - q) for p, q in zip(a, b)) / max(len(a), 1)

    def diff(self, other, step=4):
        """Mean absolute difference per channel (0..255)."""
        total = n = 0
        for a, b in zip(self.pixels(step=step), other.pixels(step=step)):
            total += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])
            n += 3
        return total / max(n, 1)


def as_nobody(owned=None):
    """The command prefix that runs a program as the user nobody when we are
    root (sway and the other compositors refuse root), after giving nobody
    the directory owned; nothing when we are not root."""
    if os.geteuid() != 0:
        return []
    nobody = pwd.getpwnam("nobody")
    if owned:
        os.chown(owned, nobody.pw_uid, nobody.pw_gid)
    return ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups"]


def sway_sockets(sway, what, timeout):
    """The names of the IPC socket and the Wayland socket a starting sway
    makes in its sway.run_dir, once both are there; Failure with its log if
    it ends first."""
    def ready():
        if sway.proc.poll() is not None:
            raise Failure("%s ended at start: %s" % (what, sway.sway_log()))
        names = os.listdir(sway.run_dir)
        socks = [n for n in names if n.startswith("sway-ipc.")]
        ways = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        return (socks and ways) and (socks[0], ways[0])
    return wait_for(ready, timeout, "%s to start" % what)


class Sway:
    """A private headless sway. Sway refuses to run as root: then it runs as
    the user nobody, in a runtime directory of its own (root's clients reach
    its sockets all the same)."""

    def __init__(self, outputs=1, width=1280, height=720):
        for tool in ("sway", "swaymsg", "grim", "wtype"):
            if not shutil.which(tool):
                raise Skip("%s is not installed" % tool)
        self.tmp = tempfile.mkdtemp(prefix="snowmere-wl-")
        os.chmod(self.tmp, 0o755)
        self.run_dir = os.path.join(self.tmp, "run")
        os.mkdir(self.run_dir, 0o700)
        drop = as_nobody(self.run_dir)
        config = os.path.join(self.tmp, "config")
        with open(config, "w") as f:
            f.write("xwayland disable\ndefault_border none\nfocus_follows_mouse no\n")
            # Headless outputs are 1280x720 unless told (a mode in the
            # configuration would also make disabling an output fail).
            if (width, height) != (1280, 720):
                f.write("output * resolution %dx%d\n" % (width, height))
        os.chmod(config, 0o644)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, WLR_BACKENDS="headless",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman", HOME=self.tmp)
        for k in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"):
            env.pop(k, None)
        self.log = open(os.path.join(self.tmp, "sway.log"), "w")
        self.proc = subprocess.Popen(drop + ["sway", "-c", config], env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.helpers = []
        try:
            self._setup(outputs)
        except BaseException:
            self.close()  # a compositor that did not get ready is not left behind
            raise

    def _setup(self, outputs):
        sock, way = sway_sockets(self, "sway", 20)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, WAYLAND_DISPLAY=way,
                        SWAYSOCK=os.path.join(self.run_dir, sock))
        self.env.pop("DISPLAY", None)
        # Sanitizer builds: leaks of the GL and Wayland libraries are not ours
        # (the unit tests check our own code for them).
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        wait_for(lambda: self.msg("-t", "get_outputs", check_rc=False).returncode == 0, 10, "sway's IPC")
        for _ in range(outputs - 1):
            self.msg("create_output")
        wait_for(lambda: len(self.outputs()) >= outputs, 10, "%d outputs" % outputs)
        # A pointer and a keyboard for the seat: a headless sway has no input
        # device, and without one no client gets pointer or key events.
        self.pointer = self.helper("pointer")
        self.keyboard = subprocess.Popen(["wtype", "-s", "600000"], env=self.env, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        self.cursor_set(100, 100)

    def sway_log(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()[-2000:]

    def msg(self, *args, check_rc=True):
        r = subprocess.run(["swaymsg"] + list(args), env=self.env, capture_output=True, text=True, timeout=15)
        if check_rc and r.returncode != 0:
            raise Failure("swaymsg %s: %s%s" % (" ".join(args), r.stdout, r.stderr))
        return r

    def outputs(self, active_only=True):
        import json
        r = self.msg("-t", "get_outputs", "-r", check_rc=False)
        if r.returncode != 0:
            return []
        return [o for o in json.loads(r.stdout) if o.get("active") or not active_only]

    def helper(self, mode):
        p = subprocess.Popen([ARGS.helper, mode], env=self.env, stdout=subprocess.PIPE, text=True)
        self.helpers.append(p)
        line = p.stdout.readline().strip()
        check(line == "ready", "wl_helper %s did not start" % mode)
        return p

    def shot(self, output=None):
        cmd = ["grim", "-t", "ppm"] + (["-o", output] if output else []) + ["-"]
        r = subprocess.run(cmd, env=self.env, capture_output=True, timeout=20)
        check(r.returncode == 0, "grim failed: %s" % r.stderr.decode(errors="replace"))
        return Image(r.stdout)

    def key(self, *args):
        subprocess.run(["wtype"] + list(args), env=self.env, check=True, timeout=15)

    def cursor_set(self, x, y):
        self.msg("seat", "-", "cursor", "set", str(x), str(y))

    def cursor_move(self, dx, dy):
        # "--": a negative distance is no option of swaymsg's own.
        self.msg("--", "seat", "-", "cursor", "move", str(dx), str(dy))

    def click(self):
        self.msg("seat", "-", "cursor", "press", "button1")
        self.msg("seat", "-", "cursor", "release", "button1")

    def close(self):
        for p in self.helpers + [getattr(self, "keyboard", None)]:
            if p and p.poll() is None:
                p.kill()
                p.wait()
        stop(self.proc)
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


class NestedSway:
    """A sway inside the private one (its wayland back end), with two outputs
    that are windows of the outer sway: closing such a window unplugs that
    output, as a headless sway cannot. It has the Sway calls the cases use
    (msg, outputs, shot, env) for its own clients."""

    def __init__(self, outer, outputs=2):
        self.outer = outer
        self.tmp = tempfile.mkdtemp(prefix="snowmere-nested-", dir=outer.tmp)
        os.chmod(self.tmp, 0o755)
        self.run_dir = os.path.join(self.tmp, "run")
        os.mkdir(self.run_dir, 0o700)
        drop = as_nobody(self.run_dir)
        config = os.path.join(self.tmp, "config")
        with open(config, "w") as f:
            f.write("xwayland disable\ndefault_border none\n")
        os.chmod(config, 0o644)
        outer_socket = os.path.join(outer.env["XDG_RUNTIME_DIR"], outer.env["WAYLAND_DISPLAY"])
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, WAYLAND_DISPLAY=outer_socket, WLR_BACKENDS="wayland",
                   WLR_WL_OUTPUTS=str(outputs), WLR_RENDERER="pixman", HOME=self.tmp)
        for k in ("DISPLAY", "SWAYSOCK"):
            env.pop(k, None)
        self.log = open(os.path.join(self.tmp, "sway.log"), "w")
        self.proc = subprocess.Popen(drop + ["sway", "-c", config], env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            sock, way = sway_sockets(self, "the nested sway", 30)
            self.env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, WAYLAND_DISPLAY=way,
                            SWAYSOCK=os.path.join(self.run_dir, sock), ASAN_OPTIONS="detect_leaks=0")
            self.env.pop("DISPLAY", None)
            wait_for(lambda: len(self.outputs()) >= outputs, 20, "the nested sway's %d outputs" % outputs)
        except BaseException:
            self.close()
            raise

    msg = Sway.msg
    outputs = Sway.outputs
    shot = Sway.shot

    sway_log = Sway.sway_log

    def unplug(self, name):
        """Closes the outer sway's window that is this sway's output name."""
        self.outer.msg('[title="^wlroots - %s$"]' % name, "kill")
        wait_for(lambda: name not in [o["name"] for o in self.outputs()], 20, "%s to go" % name)

    def close(self):
        stop(self.proc)
        self.log.close()


class Saver:
    def __init__(self, sway, args):
        # sway.env at the time of the start (a case may change it).
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([ARGS.saver] + list(args), env=sway.env, stdout=subprocess.DEVNULL,
                                     stderr=self.err)
        self.sway = sway

    def alive(self):
        return self.proc.poll() is None

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def wait_exit(self, timeout, what):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("still running %.0f s after %s" % (timeout, what))

    def expect_exit(self, what, timeout=10):
        rc = self.wait_exit(timeout, what)
        check(rc == 0, "status %s after %s; stderr: %s" % (rc, what, self.stderr()))

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()


def drawn(sway, output=None, timeout=60):
    """Waits until the scene shows (the clock's yellow, top left) and returns the shot."""
    def ready():
        img = sway.shot(output)
        return img if img.yellow((0, 0, img.w // 4, img.h // 8)) > 0.002 else None
    return wait_for(ready, timeout, "the scene on %s" % (output or "the screen"), step=0.3)


def alive_for(s, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        check(s.alive(), "ended after %s; stderr: %s" % (what, s.stderr()))
        time.sleep(0.05)


def start(sway, *args):
    s = Saver(sway, args)
    try:
        drawn(sway)
    except Failure:
        s.stop()
        raise Failure("no scene drawn; stderr: %s" % s.stderr())
    return s


# --------------------------------------------------------------------------
# Cases

def case_saver_input(sway):
    """/s: a key other than space, a click, a move of more than 5 px end it;
    space and moves of up to 5 px (adding up) do not."""
    rules = [
        # (what is done, ends it)
        ("space", lambda: sway.key("-k", "space"), False),
        ("5 px right and 5 px down", lambda: [sway.cursor_move(3, 0), sway.cursor_move(2, 5)], False),
        ("the letter a", lambda: sway.key("a"), True),
        ("Escape", lambda: sway.key("-k", "Escape"), True),
        ("a click", sway.click, True),
        ("6 px right", lambda: sway.cursor_move(6, 0), True),
        ("5 px then 1 px more", lambda: [sway.cursor_move(5, 0), sway.cursor_move(1, 0)], True),
    ]
    for what, act, ends in rules:
        sway.cursor_set(300, 300)
        s = start(sway, "/s")
        try:
            act()
            if ends:
                s.expect_exit(what)
            else:
                alive_for(s, 1.0, what)
        finally:
            s.stop()


def case_saver_covers_outputs(sway):
    """/s covers both outputs: nothing of the desktop shows on either."""
    names = [o["name"] for o in sway.outputs()]
    check(len(names) == 2, "two outputs expected, got %s" % names)
    # The desktop behind: an ordinary window on each output.
    sway.helper("window")
    sway.msg("[app_id=wl_helper]", "move", "container", "to", "output", names[1])
    sway.msg("focus", "output", names[0])
    sway.helper("window")
    # The first output's window full screen: the saver covers it, and leaves
    # it full screen.
    sway.msg("fullscreen", "enable")
    for n in names:
        wait_for(lambda: sway.shot(n).magenta() > 0.03, 10, "the window on %s before the saver" % n)
    check(fullscreen_windows(sway) == 1, "the window is not full screen before the saver")
    s = start(sway, "/s")
    try:
        shots = [drawn(sway, n) for n in names]  # the scene with its clock on each
        for n, img in zip(names, shots):
            check(img.magenta() < 0.001, "the desktop shows through on %s (%.3f magenta)" % (n, img.magenta()))
        # A camera of its own on each output (another predator): not one
        # picture twice. Both outputs in one screenshot (one instant; the
        # scene changes within a second), compared as grids (their sizes
        # differ) by where things are across each row (the horizon is at the
        # same height in every view): one view shown twice, only scaled,
        # would correlate almost fully.
        whole = sway.shot()
        rects = [o["rect"] for o in sway.outputs()]
        views = [whole.crop((r["x"], r["y"], r["x"] + r["width"], r["y"] + r["height"])) for r in rects]
        alike = views[0].layout_correlation(views[1])
        print("layout correlation of the two outputs' pictures: %.2f" % alike)
        check(alike < 0.5, "the same view on both outputs (correlation %.2f)" % alike)
        sway.key("a")
        s.expect_exit("a key")
        check(fullscreen_windows(sway) == 1, "the window is no longer full screen after the saver")
    finally:
        s.stop()


def fullscreen_windows(sway):
    """How many of sway's windows are full screen on their workspace."""
    import json
    def walk(node):
        here = 1 if node.get("app_id") and node.get("fullscreen_mode") == 1 else 0
        return here + sum(walk(n) for n in node.get("nodes", []) + node.get("floating_nodes", []))
    return walk(json.loads(sway.msg("-t", "get_tree", "-r").stdout))


def focused_workspace(sway):
    import json
    return [w["name"] for w in json.loads(sway.msg("-t", "get_workspaces", "-r").stdout) if w["focused"]]


def case_saver_shortcuts(sway):
    """/s holds off the compositor's key bindings: Mod4+9, bound to a
    workspace switch, reaches the saver and ends it; the workspace stays."""
    sway.msg("bindsym", "Mod4+9", "workspace", "9")
    before = focused_workspace(sway)
    s = start(sway, "/s")
    try:
        sway.key("-M", "logo", "9", "-m", "logo")
        s.expect_exit("Mod4+9")
        after = focused_workspace(sway)
        check(after == before, "the binding acted behind the saver: workspace %s, was %s" % (after, before))
    finally:
        s.stop()


def case_interactive(sway):
    """Interactive: pointer moves (the same ones that end /s), clicks and keys
    reach it without ending it; Escape does. (What a swing does to the camera
    is the main window's rule, tested in the shell's unit tests: in a picture
    it cannot be told from the camera's own chase.)"""
    sway.cursor_set(600, 300)
    s = start(sway)
    try:
        for _ in range(6):
            sway.cursor_move(-30, 0)
            time.sleep(0.05)
        sway.cursor_move(0, 40)
        sway.click()
        sway.key("a")
        sway.key("-k", "space")
        alive_for(s, 1.0, "moves, a click and keys in interactive mode")
        sway.key("-k", "Escape")
        s.expect_exit("Escape")
    finally:
        s.stop()


def case_hidpi(sway):
    """On an output of scale 2 the frame has the output's own pixels: the
    clock's glyphs have edges finer than 2x2 blocks (a frame drawn at half
    size and stretched by the compositor would be all 2x2 blocks)."""
    name = sway.outputs()[0]["name"]
    sway.msg("output", name, "scale", "2")
    wait_for(lambda: sway.outputs()[0]["scale"] == 2, 10, "scale 2")
    s = start(sway, "/s")
    try:
        img = drawn(sway)
        check((img.w, img.h) == (1280, 720), "screenshot of %dx%d" % (img.w, img.h))

        def at(x, y):
            i = (y * img.w + x) * 3
            return img.px[i:i + 3]
        blocks = uniform = 0
        for y in range(0, img.h // 6, 2):
            for x in range(0, img.w // 3, 2):
                b = [at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)]
                if not any(p[0] > 150 and p[1] > 150 and p[2] < 90 for p in b):
                    continue
                blocks += 1
                uniform += all(p == b[0] for p in b)
        print("clock: %d 2x2 blocks, %.2f of them of one colour" % (blocks, uniform / max(blocks, 1)))
        check(blocks > 50, "no clock to look at")
        check(uniform / blocks < 0.6, "the frame is stretched from half the output's pixels")
    finally:
        s.stop()


def case_hidpi_moves(sway):
    """On an output of scale 2 a move is measured in the output's pixels:
    2 px of the desktop (4 of the output's) leave /s running, 3 (6) end it."""
    name = sway.outputs()[0]["name"]
    sway.msg("output", name, "scale", "2")
    wait_for(lambda: sway.outputs()[0]["scale"] == 2, 10, "scale 2")
    for what, dx, dy, ends in (("2 px right", 2, 0, False), ("2 px down", 0, 2, False),
                               ("3 px right", 3, 0, True), ("3 px up", 0, -3, True)):
        sway.cursor_set(300, 200)
        s = start(sway, "/s")
        try:
            sway.cursor_move(dx, dy)
            if ends:
                s.expect_exit(what)
            else:
                alive_for(s, 1.0, what)
        finally:
            s.stop()


def case_saver_beside_interactive(sway):
    """/s does nothing while an interactive instance runs in the session; it
    starts again once that one has ended."""
    i = start(sway)
    try:
        s = Saver(sway, ["/s"])
        s.expect_exit("a start beside an interactive instance")
        check(i.alive(), "the interactive instance ended")
        sway.key("-k", "Escape")
        i.expect_exit("Escape")
    finally:
        i.stop()
    s = start(sway, "/s")
    s.stop()


def case_one_saver(sway):
    """/s does nothing while another /s of the session runs (it ends at once,
    status 0, the first one still shown); once the first is killed (SIGKILL:
    its lock file stays behind), a new /s starts. --end-saver ends only a
    running /s."""
    first = start(sway, "/s")
    try:
        second = Saver(sway, ["/s"])
        try:
            second.expect_exit("a start beside a running saver")
        finally:
            second.stop()
        alive_for(first, 0.5, "a second start")
        first.proc.kill()
        first.proc.wait()
    finally:
        first.stop()
    third = start(sway, "/s")
    try:
        alive_for(third, 1.0, "a start after the first was killed")
        # --end-saver ends it (SIGTERM); with none running it does nothing;
        # an interactive instance is left alone.
        end_saver(sway)
        rc = third.wait_exit(10, "--end-saver")
        check(rc == -signal.SIGTERM, "ended with status %s, not by SIGTERM" % rc)
        end_saver(sway)
    finally:
        third.stop()
    i = start(sway)
    try:
        end_saver(sway)
        alive_for(i, 1.0, "--end-saver beside an interactive instance")
    finally:
        i.stop()


def end_saver(sway):
    r = subprocess.run([ARGS.saver, "--end-saver"], env=sway.env, capture_output=True, text=True, timeout=20)
    check(r.returncode == 0 and not r.stderr, "--end-saver: status %s (%r)" % (r.returncode, r.stderr))


def case_no_x_display_opened(sway):
    """On Wayland the X display is never opened, even where DISPLAY names one:
    a listener on that display's sockets sees no connection."""
    import socket
    n = next(n for n in range(940, 999) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    path = "/tmp/.X11-unix/X%d" % n
    listeners = []
    for addr in ("\0" + path, path):  # Xlib tries the abstract name first
        l = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        l.bind(addr)
        l.listen(4)
        l.setblocking(False)
        listeners.append(l)
    env = sway.env
    sway.env = dict(env, DISPLAY=":%d" % n)
    try:
        for args in ([], ["/s"], ["--wallpaper"]):
            s = start(sway, *args)
            s.stop()
            for l in listeners:
                try:
                    l.accept()
                    raise Failure("%s connected to the X display" % (" ".join(args) or "interactive"))
                except BlockingIOError:
                    pass
    finally:
        sway.env = env
        for l in listeners:
            l.close()
        os.unlink(path)


def case_sigterm(sway):
    """SIGTERM ends every mode at once, by that signal."""
    for args in ([], ["/s"], ["--wallpaper"], ["--window"]):
        s = start(sway, *args)
        try:
            time.sleep(0.5)
            t0 = time.monotonic()
            s.proc.send_signal(signal.SIGTERM)
            rc = s.wait_exit(10, "SIGTERM")
            ms = (time.monotonic() - t0) * 1000
            print("%-14s ended %.0f ms after SIGTERM" % (" ".join(args) or "interactive", ms))
            check(rc == -signal.SIGTERM, "ended with status %s, not by SIGTERM; stderr: %s" % (rc, s.stderr()))
            # Tens of ms idle, over 2 s seen on a loaded machine: the limit is
            # for a saver that waits for something else before it ends.
            check(ms < 5000, "took %.0f ms to end on SIGTERM" % ms)
        finally:
            s.stop()


def case_compositor_killed(sway):
    """The compositor killed under it: one clear line and status 1, no crash."""
    s = start(sway, "/s")
    try:
        sway.proc.kill()
        sway.proc.wait()
        rc = s.wait_exit(10, "the compositor was killed")
        err = s.stderr()
        check(rc == 1, "status %s (expected 1); stderr: %s" % (rc, err))
        check("lost the Wayland compositor" in err, "no clear message: %r" % err)
        check(len(err.strip().splitlines()) == 1, "more than one line: %r" % err)
    finally:
        s.stop()


def case_wallpaper(sway):
    """--wallpaper: the scene under an ordinary window, which keeps the input."""
    s = start(sway, "--wallpaper")
    try:
        win = sway.helper("window")
        sway.msg("[app_id=wl_helper]", "floating", "enable")
        sway.msg("[app_id=wl_helper]", "move", "position", "600", "300")
        time.sleep(0.5)
        img = sway.shot()
        check(img.magenta((600, 300, 1000, 600)) > 0.9, "the window is not above the wallpaper")
        check(img.yellow((0, 0, 320, 90)) > 0.002, "the wallpaper's clock is gone under a window")
        before = img.lit((0, 0, 600, 720))
        check(before > 0.001, "no scene beside the window")
        # Input over the wallpaper and over the window: the wallpaper takes none.
        sway.cursor_set(200, 400)
        sway.click()
        sway.cursor_move(50, 50)
        sway.cursor_set(700, 400)
        sway.click()
        sway.key("a")
        alive_for(s, 1.0, "input on the desktop")
        got = []
        os.set_blocking(win.stdout.fileno(), False)
        for line in win.stdout:
            got.append(line.strip())
        check("button" in got, "the window got no click (%s)" % got)
    finally:
        s.stop()


def case_wallpaper_paused(sway):
    """--wallpaper: no frames and no steps while its output sends no frame
    callbacks (a full-screen window covers it: next to no CPU), drawing again
    once it is uncovered. (sway 1.7's headless outputs cannot be disabled:
    the compositor's commit fails, so covering is the way to stop frames.)"""
    s = start(sway, "--wallpaper")
    try:
        c0 = s.cpu_seconds()
        time.sleep(1.5)
        drawing = s.cpu_seconds() - c0
        win = sway.helper("window")
        sway.msg("[app_id=wl_helper]", "fullscreen", "enable")
        # Its 400x300 buffer on the compositor's black full-screen backdrop.
        wait_for(lambda: sway.shot().magenta() > 0.1 and sway.shot().lit() < 0.2, 10, "the full-screen window")
        time.sleep(0.3)
        c0 = s.cpu_seconds()
        time.sleep(1.5)
        covered = s.cpu_seconds() - c0
        print("CPU over 1.5 s: %.2f s drawing, %.2f s covered" % (drawing, covered))
        check(s.alive(), "ended when covered; stderr: %s" % s.stderr())
        check(covered < 0.1 and covered < drawing / 4, "still working while covered (%.2f s CPU)" % covered)
        win.kill()
        win.wait()
        drawn(sway, timeout=30)
        c0 = s.cpu_seconds()
        time.sleep(1.0)
        check(s.cpu_seconds() - c0 > covered, "not drawing again once uncovered")
    finally:
        s.stop()


def case_wallpaper_resumes(sway):
    """--wallpaper covered by a full-screen window for over a minute (no frame
    callbacks, so no steps), then uncovered: the next frame comes a minute
    after the last, and the world resumes where it stood: from that frame on
    snow falls and trees and animals are in view, as before the gap."""
    s = start(sway, "--wallpaper")
    try:
        def scene_shown():
            v = sway.shot().scene()
            return v if v[0] > 0.0003 and v[1] > 0.0003 else None
        # The camera first flies to its predator.
        snow0, units0 = wait_for(scene_shown, 30, "snow and units before the gap", step=0.5)
        win = sway.helper("window")
        sway.msg("[app_id=wl_helper]", "fullscreen", "enable")
        wait_for(lambda: sway.shot().magenta() > 0.1 and sway.shot().lit() < 0.2, 10, "the full-screen window")
        c0 = s.cpu_seconds()
        alive_for(s, 61, "a minute covered")
        covered = s.cpu_seconds() - c0
        win.kill()
        win.wait()
        drawn(sway, timeout=30)
        # Snow from the first frame on (a wrecked world has none in the air),
        # and animals from the next second on: the camera may have been
        # handed to another predator while nothing was drawn and be on its
        # way there. A shot a second for five seconds; one of the later four
        # may miss (a frame caught while the compositor swaps buffers).
        seen = []
        for _ in range(5):
            seen.append(sway.shot().scene())
            time.sleep(1)
        print("before the gap: snow %.5f, units %.5f; covered 61 s (%.2f s CPU); after: %s"
              % (snow0, units0, covered, ", ".join("snow %.5f units %.5f" % v for v in seen)))
        def back(v):
            return v[0] > max(snow0 / 3, 0.0003) and v[1] > 0.0003
        check(seen[0][0] > max(snow0 / 3, 0.0003),
              "no snow in the first frame after the gap (snow %.5f; before: %.5f)" % (seen[0][0], snow0))
        later = sum(1 for v in seen[1:] if back(v))
        check(later >= 3, "the scene is back in only %d of the 4 shots after the first (before: snow %.5f, units %.5f)"
              % (later, snow0, units0))
    finally:
        s.stop()


def animating(sway, output, timeout=30):
    """Waits until two shots of output a second apart differ (the scene moves)."""
    def moved():
        a = sway.shot(output)
        time.sleep(1.0)
        d = a.diff(sway.shot(output))
        return d > 0.1 and d
    d = wait_for(moved, timeout, "the scene to move on %s" % output, step=0.2)
    print("%s: the picture changes by %.2f a second" % (output, d))


def case_output_removed(sway):
    """/s and interactive mode on two outputs, the first one unplugged (in a
    nested sway): the second keeps drawing, and an output plugged in
    afterwards draws too; the saver runs on."""
    for args in (["/s"], []):
        what = " ".join(args) or "interactive"
        inner = NestedSway(sway)
        try:
            first, second = [o["name"] for o in inner.outputs()]
            s = Saver(inner, args)
            try:
                for n in (first, second):
                    drawn(inner, n)
                inner.unplug(first)
                drawn(inner, second)
                animating(inner, second)
                inner.msg("create_output")
                new = wait_for(lambda: [o["name"] for o in inner.outputs() if o["name"] != second], 20,
                               "a new output")[0]
                drawn(inner, new)
                animating(inner, new)
                animating(inner, second)
                check(s.alive(), "%s ended: %s" % (what, s.stderr()))
            except Failure as e:
                raise Failure("%s: %s; nested sway: %s" % (what, e, inner.sway_log()))
            finally:
                s.stop()
        finally:
            inner.close()


def case_wallpaper_tiled(sway):
    """--wallpaper under sway's tiled windows (sway keeps sending it frame
    callbacks there): next to no CPU while a tiled window fills the shown
    workspace; drawing again when an empty workspace is shown, and when the
    window floats (the background shows around it) or closes."""
    s = start(sway, "--wallpaper")
    try:
        def cpu(seconds):
            c0 = s.cpu_seconds()
            time.sleep(seconds)
            return s.cpu_seconds() - c0

        drawing = cpu(1.5)
        win = sway.helper("window")
        wait_for(lambda: sway.shot().magenta() > 0.1, 10, "the tiled window")
        time.sleep(1.0)
        covered = cpu(1.5)
        print("CPU over 1.5 s: %.2f s drawing, %.2f s under a tiled window" % (drawing, covered))
        check(covered < 0.1 and covered < drawing / 4, "still working under a tiled window (%.2f s CPU)" % covered)
        steps = [
            # (what is done, the scene shows)
            ("an empty workspace shown", lambda: sway.msg("workspace", "2"), True),
            ("the window's workspace shown again", lambda: sway.msg("workspace", "1"), False),
            ("the window floats", lambda: sway.msg("[app_id=wl_helper]", "floating", "enable"), True),
            ("the window tiles again", lambda: sway.msg("[app_id=wl_helper]", "floating", "disable"), False),
            ("the window closes", lambda: (win.kill(), win.wait()), True),
        ]
        for what, act, shows in steps:
            act()
            if shows:
                drawn(sway, timeout=20)
                used = cpu(1.0)
                check(used > covered and used > 0.02, "not drawing after %s (%.2f s CPU)" % (what, used))
            else:
                time.sleep(1.5)
                used = cpu(1.5)
                check(used < 0.1, "still working after %s (%.2f s CPU)" % (what, used))
            check(s.alive(), "ended after %s; stderr: %s" % (what, s.stderr()))
    finally:
        s.stop()


def case_output_off(sway):
    """An output switched off (output power's mode "off", told by a relay in
    front of sway, whose headless outputs cannot be switched off) stops the
    drawing of the wallpaper and of /s alike: next to no CPU while off; on
    again, the scene comes back at once."""
    from power_relay import PowerRelay
    env = sway.env
    relay = PowerRelay(sway.run_dir, env["WAYLAND_DISPLAY"], "relay-0")
    sway.env = dict(env, WAYLAND_DISPLAY="relay-0")
    try:
        for args in (["--wallpaper"], ["/s"]):
            s = start(sway, *args)
            try:
                wait_for(lambda: relay.powered() > 0, 10, "%s to watch its output's power" % args[0])
                c0 = s.cpu_seconds()
                time.sleep(1.5)
                drawing = s.cpu_seconds() - c0
                relay.set_mode(False)
                time.sleep(0.5)
                c0 = s.cpu_seconds()
                time.sleep(1.5)
                off = s.cpu_seconds() - c0
                print("%s: CPU over 1.5 s: %.2f s drawing, %.2f s with the output off" % (args[0], drawing, off))
                check(s.alive(), "%s ended when its output went off; stderr: %s" % (args[0], s.stderr()))
                check(off < 0.1 and off < drawing / 4, "%s still works with its output off (%.2f s CPU)"
                      % (args[0], off))
                before = sway.shot()
                relay.set_mode(True)
                # The next frame differs from the last one drawn before.
                wait_for(lambda: sway.shot().coarse_diff(before) > 0, 20, "%s to draw again" % args[0], step=0.3)
                drawn(sway, timeout=20)
                c0 = s.cpu_seconds()
                time.sleep(1.0)
                check(s.cpu_seconds() - c0 > off, "%s not drawing again once its output is on" % args[0])
            finally:
                s.stop()
    finally:
        sway.env = env
        relay.close()


def case_idle_not_inhibited(sway):
    """--wallpaper never holds the session awake: swayidle's timeout still
    fires while it draws."""
    if not shutil.which("swayidle"):
        raise Skip("swayidle is not installed")
    s = start(sway, "--wallpaper")
    marker = os.path.join(sway.tmp, "idle")
    idle = subprocess.Popen(["swayidle", "-w", "timeout", "2", "touch '%s'" % marker], env=sway.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: os.path.exists(marker), 30, "swayidle's timeout beside the drawing wallpaper", step=0.2)
        check(s.alive(), "the wallpaper ended; stderr: %s" % s.stderr())
    finally:
        idle.kill()
        idle.wait()
        s.stop()


def case_wallpaper_new_output(sway):
    """--wallpaper: an output plugged in while it runs gets the scene too."""
    s = start(sway, "--wallpaper")
    try:
        sway.msg("create_output")
        wait_for(lambda: len(sway.outputs()) == 2, 10, "the second output")
        new = [o["name"] for o in sway.outputs()][1]
        drawn(sway, new, timeout=30)
        drawn(sway, [o["name"] for o in sway.outputs()][0])
        check(s.alive(), "ended when an output came")
    finally:
        s.stop()


def descendants(pid):
    """The processes below pid (children, their children ...)."""
    kids = {}
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % p) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        kids.setdefault(ppid, []).append(int(p))
    out, todo = [], [pid]
    while todo:
        for k in kids.get(todo.pop(), []):
            out.append(k)
            todo.append(k)
    return out


def case_swayidle(sway):
    """swayidle -w timeout 1 'snowmere /s' starts the saver after a second of
    idle time; a key ends it."""
    if not shutil.which("swayidle"):
        raise Skip("swayidle is not installed")
    idle = subprocess.Popen(["swayidle", "-w", "timeout", "1", "'%s' /s" % ARGS.saver], env=sway.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        drawn(sway, timeout=60)
        def exe(pid):
            try:
                return os.path.basename(os.readlink("/proc/%d/exe" % pid))
            except OSError:
                return None
        savers = [p for p in descendants(idle.pid) if exe(p) == "snowmere"]
        check(len(savers) == 1, "swayidle started %d savers" % len(savers))
        # With -w swayidle waits for the saver; told to end now, it does once
        # the saver has ended, before its next idle second starts another.
        idle.terminate()
        sway.key("a")
        wait_for(lambda: not os.path.exists("/proc/%d" % savers[0]), 10, "the saver to end on a key")
        try:
            idle.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("swayidle did not end after its saver")
    finally:
        if idle.poll() is None:
            for p in descendants(idle.pid):
                try:
                    os.kill(p, signal.SIGKILL)
                except OSError:
                    pass
            idle.kill()
            idle.wait()


def session_savers(sway):
    """The snowmere processes of this sway's session that still run (by their
    XDG_RUNTIME_DIR: started in the background, they are nobody's children)."""
    exe = os.path.realpath(ARGS.saver)
    mark = ("XDG_RUNTIME_DIR=%s" % sway.run_dir).encode()
    out = []
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % p) != exe:
                continue
            with open("/proc/%s/environ" % p, "rb") as f:
                if mark not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/stat" % p) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except OSError:
            continue
        out.append(int(p))
    return out


def case_idle_recipe(sway):
    """The idle recipe: swayidle starts the saver in the background (it does
    not wait for it), so a later timeout's command runs while the saver is
    shown; a second timeout start does nothing beside it; swayidle's resume
    ends it with --end-saver, also after input the saver itself ignores
    (space)."""
    if not shutil.which("swayidle"):
        raise Skip("swayidle is not installed")
    marker = os.path.join(sway.tmp, "second-command")
    saver = "'%s'" % ARGS.saver
    idle = subprocess.Popen(["swayidle", "-w", "timeout", "1", saver + " /s &", "timeout", "3", "touch '%s'" % marker,
                             "resume", saver + " --end-saver"],
                            env=sway.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        drawn(sway, timeout=60)
        first = session_savers(sway)
        check(len(first) == 1, "%d savers after the first timeout" % len(first))
        wait_for(lambda: os.path.exists(marker), 20, "the second timeout's command")
        check(session_savers(sway) == first, "the saver ended before the second command, or another started")
        # Space: activity for swayidle, not an end for the saver.
        sway.key("-k", "space")
        wait_for(lambda: first[0] not in session_savers(sway), 15, "the saver to end on swayidle's resume")
    finally:
        stop(idle)
        for p in session_savers(sway):
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass


def case_forced_backend_errors(sway):
    """What cannot be had is said in one line: a compositor without a layer
    shell refuses --wallpaper (status 2), one without xdg-shell the full-screen
    modes (status 1); --x11 --wallpaper and --wayland /p are refused (status
    2); a forced Wayland with nothing to connect to is status 1."""
    bare = subprocess.Popen([ARGS.bare, "bare-0"], env=sway.env, stdout=subprocess.PIPE, text=True)
    try:
        check(bare.stdout.readline().strip() == "ready", "the bare compositor did not start")
        for display, args, status, words in [
            ("bare-0", ["--wallpaper"], 2, "no layer shell"),
            ("bare-0", ["/s"], 1, "no xdg-shell"),
            ("bare-0", [], 1, "no xdg-shell"),
            ("no-such-compositor", ["--wallpaper"], 1, "cannot connect"),
            ("no-such-compositor", ["--wayland"], 1, "cannot connect"),
            (None, ["--x11", "--wallpaper"], 2, "--wallpaper"),
            (None, ["--wayland", "/p", "123"], 2, "X11 only"),
        ]:
            env = dict(sway.env, WAYLAND_DISPLAY=display or sway.env["WAYLAND_DISPLAY"])
            r = subprocess.run([ARGS.saver] + args, env=env, capture_output=True, text=True, timeout=20)
            what = "%s on %s" % (" ".join(args) or "interactive", display)
            check(r.returncode == status, "%s: status %s, expected %s (%s)" % (what, r.returncode, status, r.stderr))
            check(words in r.stderr and r.stderr.count("\n") == 1, "%s: message %r" % (what, r.stderr))
    finally:
        bare.kill()
        bare.wait()


def case_connect_errors(sway):
    """What was tried and why it failed, in one line: the Wayland socket's
    path and the cause, then (for /s, which falls back to X11; no DISPLAY
    here) the X display. A socket that accepts but never answers is given up
    after a bounded wait."""
    import socket
    tmp = tempfile.mkdtemp(prefix="snowmere-conn-")
    plain = os.path.join(tmp, "plain")
    open(plain, "w").close()
    hang = os.path.join(tmp, "hang")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(hang)
    listener.listen(4)  # never accepted, never answered
    run = sway.run_dir
    x11 = 'cannot open display ""'
    try:
        for env, args, words in [
            ({"WAYLAND_DISPLAY": "no-such"}, ["/s"], [run + "/no-such: no such socket", x11]),
            ({"WAYLAND_DISPLAY": plain}, ["/s"], [plain + ": a plain file, not a socket", x11]),
            ({"WAYLAND_DISPLAY": tmp}, ["/s"], [tmp + ": a directory, not a socket", x11]),
            ({"WAYLAND_DISPLAY": ""}, ["/s"], ["WAYLAND_DISPLAY is empty", x11]),
            ({"XDG_RUNTIME_DIR": None}, ["/s"], ["XDG_RUNTIME_DIR is not set", x11]),
            ({"XDG_RUNTIME_DIR": "run"}, ["--wayland"], ['XDG_RUNTIME_DIR "run" is not an absolute path']),
            ({"XDG_RUNTIME_DIR": tmp + "/gone"}, ["--wallpaper"], ['XDG_RUNTIME_DIR "%s/gone" does not exist' % tmp]),
            ({"WAYLAND_DISPLAY": "no-such"}, ["--wayland"], [run + "/no-such: no such socket"]),
            ({"WAYLAND_DISPLAY": hang}, ["--wayland"], [hang + " accepted the connection but did not answer"]),
            ({"WAYLAND_DISPLAY": hang}, ["/s"], [hang + " accepted the connection but did not answer", x11]),
        ]:
            e = dict(sway.env)
            for k, v in env.items():
                if v is None:
                    e.pop(k, None)
                else:
                    e[k] = v
            what = "%s with %s" % (" ".join(args), env)
            try:
                r = subprocess.run([ARGS.saver] + args, env=e, capture_output=True, text=True, timeout=30)
            except subprocess.TimeoutExpired:
                raise Failure("%s: still waiting after 30 s" % what)
            check(r.returncode == 1, "%s: status %s, expected 1 (%r)" % (what, r.returncode, r.stderr))
            check(r.stderr.count("\n") == 1 and all(w in r.stderr for w in words),
                  "%s: message %r, expected %s" % (what, r.stderr, words))
    finally:
        listener.close()
        shutil.rmtree(tmp, ignore_errors=True)


def case_lock_place(sway):
    """The instance lock is kept where XDG_RUNTIME_DIR cannot hold it: with an
    absolute WAYLAND_DISPLAY and no XDG_RUNTIME_DIR, in the socket's own
    private directory (/s then does nothing beside an interactive instance).
    Where no place is this user's to write, the saver says why it keeps none."""
    tmp = tempfile.mkdtemp(prefix="snowmere-lock-")
    os.chmod(tmp, 0o755)
    sock = os.path.join(sway.run_dir, sway.env["WAYLAND_DISPLAY"])
    env = sway.env
    try:
        private = os.path.join(tmp, "private")
        os.mkdir(private, 0o700)
        os.symlink(sock, os.path.join(private, "wl"))
        sway.env = dict(env, WAYLAND_DISPLAY=os.path.join(private, "wl"))
        sway.env.pop("XDG_RUNTIME_DIR")
        i = start(sway)
        try:
            s = Saver(sway, ["/s"])
            try:
                s.expect_exit("a start beside an interactive instance (lock beside the socket)")
            finally:
                s.stop()
            check(i.alive() and not i.stderr(), "the interactive instance: %s" % i.stderr())
        finally:
            i.stop()

        # A directory this user cannot write, for XDG_RUNTIME_DIR and the
        # socket alike (root writes anywhere: then the saver runs as nobody).
        shut = os.path.join(tmp, "shut")
        os.mkdir(shut)
        os.symlink(sock, os.path.join(shut, "wl"))
        os.chmod(shut, 0o555)
        drop = as_nobody()
        e = dict(env, XDG_RUNTIME_DIR=shut, WAYLAND_DISPLAY="wl", HOME=tmp)
        err = tempfile.TemporaryFile()
        p = subprocess.Popen(drop + [ARGS.saver], env=e, stdout=subprocess.DEVNULL, stderr=err)
        try:
            def said():
                err.seek(0)
                return err.read().decode(errors="replace")
            wait_for(lambda: "no instance lock" in said() or p.poll() is not None, 30, "a word on the lock")
            text = said()
            check(p.poll() is None, "ended: %s" % text)
            check(text.count("\n") == 1 and "no instance lock can be kept" in text and
                  'XDG_RUNTIME_DIR "%s" is not a directory this user can write' % shut in text,
                  "message %r" % text)
        finally:
            stop(p)
    finally:
        sway.env = env
        if os.path.isdir(os.path.join(tmp, "shut")):
            os.chmod(os.path.join(tmp, "shut"), 0o755)
        shutil.rmtree(tmp, ignore_errors=True)


def unloadable_library_env(sway, d, soname):
    """sway's environment with an empty file named soname first on the
    library path: the dynamic loader finds it and cannot load it, as on a
    system where the library is missing or broken."""
    open(os.path.join(d, soname), "w").close()
    path = os.environ.get("LD_LIBRARY_PATH")
    return dict(sway.env, LD_LIBRARY_PATH=d + (":" + path if path else ""))


def case_libraries_missing(sway):
    """EGL, wayland-egl and xkbcommon are loaded when the back end starts.
    Without either of the first two nothing can be drawn: one line naming
    the library, status 1, no crash. Without xkbcommon the saver draws and
    says so once; keys come untold apart, and any (the space bar too) ends
    it."""
    for soname in ("libEGL.so.1", "libwayland-egl.so.1"):
        with tempfile.TemporaryDirectory() as d:
            env = unloadable_library_env(sway, d, soname)
            r = subprocess.run([ARGS.saver, "--wayland", "/s"], env=env, capture_output=True, text=True, timeout=20)
            check(r.returncode == 1, "without %s: status %s (%s)" % (soname, r.returncode, r.stderr))
            check("EGL cannot be loaded" in r.stderr and soname in r.stderr and r.stderr.count("\n") == 1,
                  "without %s: message %r" % (soname, r.stderr))
    with tempfile.TemporaryDirectory() as d:
        saved = sway.env
        sway.env = unloadable_library_env(sway, d, "libxkbcommon.so.0")
        try:
            s = start(sway, "/s")
        finally:
            sway.env = saved
        try:
            alive_for(s, 1.0, "frames without xkbcommon")
            sway.key("-k", "space")
            s.expect_exit("the space bar without xkbcommon")
            err = s.stderr()
            check(err.count("no keyboard layout") == 1 and "libxkbcommon.so.0" in err,
                  "stderr does not say once why keys are not told apart: %r" % err)
        finally:
            s.stop()


CASES = {
    "saver_input": (case_saver_input, 1),
    "saver_covers_outputs": (case_saver_covers_outputs, 2),
    "interactive": (case_interactive, 1),
    "saver_beside_interactive": (case_saver_beside_interactive, 1),
    "one_saver": (case_one_saver, 1),
    "hidpi": (case_hidpi, 1),
    "hidpi_moves": (case_hidpi_moves, 1),
    "saver_shortcuts": (case_saver_shortcuts, 1),
    "sigterm": (case_sigterm, 1),
    "no_x_display_opened": (case_no_x_display_opened, 1),
    "compositor_killed": (case_compositor_killed, 1),
    "wallpaper": (case_wallpaper, 1),
    "wallpaper_paused": (case_wallpaper_paused, 1),
    "wallpaper_resumes": (case_wallpaper_resumes, 1),
    "wallpaper_new_output": (case_wallpaper_new_output, 1),
    "output_removed": (case_output_removed, 1),
    "wallpaper_tiled": (case_wallpaper_tiled, 1),
    "output_off": (case_output_off, 1),
    "idle_not_inhibited": (case_idle_not_inhibited, 1),
    "swayidle": (case_swayidle, 1),
    "idle_recipe": (case_idle_recipe, 1),
    "forced_backend_errors": (case_forced_backend_errors, 1),
    "connect_errors": (case_connect_errors, 1),
    "lock_place": (case_lock_place, 1),
    "libraries_missing": (case_libraries_missing, 1),
}


def run_on_sway(fn, outputs):
    """Runs the case fn on a private headless sway with that many outputs
    (0: no sway, fn(None)) and returns its exit status; a failure also prints
    the sway's log."""
    box = []  # the compositor, once started

    def body():
        box.append(Sway(outputs=outputs) if outputs else None)
        fn(box[0])

    def log():
        if box and box[0]:
            print("sway log:\n%s" % box[0].sway_log())

    def close():
        if box and box[0]:
            box[0].close()

    return run_case(body, on_failure=log, cleanup=close)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--saver", required=True)
    ap.add_argument("--helper", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("case", choices=sorted(CASES))
    ARGS = ap.parse_args()
    fn, outputs = CASES[ARGS.case]
    return run_on_sway(fn, outputs)


if __name__ == "__main__":
    sys.exit(main())
