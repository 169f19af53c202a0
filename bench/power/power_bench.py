#!/usr/bin/env python3
"""Figures, never a verdict: the saver's CPU (share of one core) on one
1920x1080 view while it draws, while a window covers it, while the monitor is
off and on (mocked) battery power, each also as a ratio to the drawing figure.
X11: a private Xvfb, `snowmere --x11 --window` sized to the screen; covered
by a screen-sized xmessage, the monitor off through the saver's DPMS test seam
(Xvfb has no DPMS).
Wayland: a private headless sway, `snowmere --wallpaper`; covered by a
full-screen window and by a tiled one, the monitor off through a relay that
tells output power's "off" (sway's headless outputs cannot be switched off).
Battery: python3-dbusmock's upower template on a private bus given as the
system bus (DBUS_SYSTEM_BUS_ADDRESS), OnBattery switched on in the same run.
Each figure is the median of a few samples. A missing tool skips its rows
with a line; the status is always 0.

Usage: power_bench.py BUILD/saver/shell/snowmere [--samples 3] [--seconds 3] [--build DIR]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
sys.path.insert(0, os.path.join(ROOT, "tests", "lib"))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Bench:
    def __init__(self, samples, seconds):
        self.samples = samples
        self.seconds = seconds
        self.rows = []

    def sample(self, pid, settle=1.0):
        """The median share of a core over a few samples, after settling."""
        time.sleep(settle)
        got = []
        for _ in range(self.samples):
            c0, t0 = cpu_seconds(pid), time.monotonic()
            time.sleep(self.seconds)
            got.append((cpu_seconds(pid) - c0) / (time.monotonic() - t0))
        return statistics.median(got)

    def report(self, platform, figures):
        """figures: [(state, share or None, why)]; the first is drawing."""
        drawing = figures[0][1]
        for state, share, why in figures:
            if share is None:
                print("%-8s %-22s skipped: %s" % (platform, state, why))
                continue
            ratio = "%6.1f %%" % (100 * share / drawing) if drawing else "     -  "
            print("%-8s %-22s %6.1f %% of a core   %s of drawing" % (platform, state, 100 * share, ratio))


# --------------------------------------------------------------------------
# A private bus with a mocked UPower, given as the system bus.

def dbus_python():
    """A Python that has dbusmock (Debian's, when the one running this lacks it)."""
    for py in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(py) and subprocess.run([py, "-c", "import dbusmock, dbus"],
                                                 capture_output=True).returncode == 0:
            return py
    return None


class MockPower:
    def __init__(self):
        self.py = dbus_python()
        if not self.py or not shutil.which("dbus-daemon"):
            raise RuntimeError("python3-dbusmock or dbus-daemon is not installed")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.mock = subprocess.Popen([self.py, "-m", "dbusmock", "--system", "--template", "upower"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = env
        end = time.monotonic() + 20
        while not self._call("print(1)"):
            if time.monotonic() > end or self.mock.poll() is not None:
                self.close()
                raise RuntimeError("the mocked UPower did not start")
            time.sleep(0.2)

    def _call(self, code):
        prog = ("import dbus\nb = dbus.SystemBus()\n"
                "u = b.get_object('org.freedesktop.UPower', '/org/freedesktop/UPower')\n"
                "u.Get('org.freedesktop.UPower', 'OnBattery', dbus_interface='org.freedesktop.DBus.Properties')\n"
                + code)
        return subprocess.run([self.py, "-c", prog], env=self.env, capture_output=True).returncode == 0

    def on_battery(self, on):
        return self._call("u.UpdateProperties('org.freedesktop.UPower', {'OnBattery': dbus.Boolean(%s)}, "
                   "dbus_interface='org.freedesktop.DBus.Mock')" % on)

    def close(self):
        for p in (getattr(self, "mock", None), self.bus):
            if p and p.poll() is None:
                p.terminate()
                p.wait(10)


# --------------------------------------------------------------------------
# X11

def x11(bench, saver, power):
    for tool in ("Xvfb", "xdotool", "xmessage", "xset"):
        if not shutil.which(tool):
            print("x11      skipped: %s is not installed" % tool)
            return
    server = subprocess.Popen([os.path.join(ROOT, "tests", "lib", "xvfb_server.sh"), "-screen", "0",
                               "1920x1080x24", "+extension", "DPMS"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    display = server.stdout.readline().strip()
    if not display:
        print("x11      skipped: no Xvfb started")
        return
    env = dict(os.environ, DISPLAY=display)
    if power:
        env["DBUS_SYSTEM_BUS_ADDRESS"] = power.address
    env.pop("WAYLAND_DISPLAY", None)
    # Xvfb has no DPMS: the saver's test seam stands in for the monitor's
    # power level.
    dpms = tempfile.NamedTemporaryFile("w", prefix="snowmere-dpms-", delete=False)
    dpms.write("on\n")
    dpms.close()
    env["SNOWMERE_TEST_DPMS_FILE"] = dpms.name
    s = cover = None
    try:
        s = subprocess.Popen([saver, "--x11", "--window"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)

        def xdo(*args):
            return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True)

        end = time.monotonic() + 20
        wid = ""
        while not wid and time.monotonic() < end:
            wid = xdo("search", "--class", "Snowmere").stdout.split()
            wid = wid[0] if wid else ""
            time.sleep(0.3)
        if not wid:
            print("x11      skipped: the saver's window did not show")
            return
        xdo("windowsize", wid, "1920", "1080")
        xdo("windowmove", wid, "0", "0")
        time.sleep(2)
        rows = [("drawing", bench.sample(s.pid), "")]
        cover = subprocess.Popen(["xmessage", "-geometry", "1920x1080+0+0", "covered"], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows.append(("covered", bench.sample(s.pid), ""))
        cover.terminate()
        cover.wait(10)
        with open(dpms.name, "w") as f:
            f.write("off\n")
        time.sleep(1.5)  # read once a second
        rows.append(("monitor off", bench.sample(s.pid), "DPMS level from the test seam"))
        with open(dpms.name, "w") as f:
            f.write("on\n")
        time.sleep(1.5)
        rows.append(battery(bench, s.pid, power))
        bench.report("x11", rows)
    finally:
        for p in (cover, s):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        server.stdin.close()
        server.wait(10)
        os.unlink(dpms.name)


def battery(bench, pid, power):
    if not power:
        return ("on battery", None, "no mocked UPower")
    if not power.on_battery(True):
        return ("on battery", None, "the mocked UPower did not take OnBattery")
    try:
        return ("on battery", bench.sample(pid), "")
    finally:
        power.on_battery(False)


# --------------------------------------------------------------------------
# Wayland

def window_client(build_dirs):
    """A client that shows a window: the tests' helper when built, else weston-terminal."""
    for d in build_dirs:
        h = os.path.join(d, "tests", "wayland", "e2e_wl_helper")
        if os.path.exists(h):
            return [h, "window"]
    t = shutil.which("weston-terminal")
    return [t] if t else None


def wayland(bench, saver, power, build_dirs):
    import wayland_e2e
    from e2e_common import Failure, Skip
    from power_relay import PowerRelay

    helper = window_client(build_dirs)
    wayland_e2e.ARGS = argparse.Namespace(saver=saver, helper=helper[0] if helper else None, bare=None)

    class BenchSway(wayland_e2e.Sway):
        def helper(self, mode):  # a seat pointer is not needed here
            return None

    try:
        sway = BenchSway(outputs=1, width=1920, height=1080)
    except (Failure, Skip) as e:
        print("wayland  skipped: no headless sway (%s)" % e)
        return
    relay = s = win = None
    try:
        relay = PowerRelay(sway.run_dir, sway.env["WAYLAND_DISPLAY"], "relay-0")
        env = dict(sway.env, WAYLAND_DISPLAY="relay-0")
        if power:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = power.address
        s = subprocess.Popen([saver, "--wallpaper"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(3)
        rows = [("drawing", bench.sample(s.pid), "")]
        if helper:
            win = subprocess.Popen(helper, env=sway.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            crit = "[pid=%d]" % win.pid
            end = time.monotonic() + 20
            while sway.msg(crit, "focus", check_rc=False).returncode != 0 and time.monotonic() < end:
                time.sleep(0.3)
            rows.append(("covered (tiled)", bench.sample(s.pid), ""))
            sway.msg(crit, "fullscreen", "enable", check_rc=False)
            rows.append(("covered (full screen)", bench.sample(s.pid), ""))
            win.kill()
            win.wait()
        else:
            rows.append(("covered", None, "no window client (weston-terminal or the tests' helper)"))
        time.sleep(1)
        relay.set_mode(False)
        rows.append(("monitor off", bench.sample(s.pid), ""))
        relay.set_mode(True)
        rows.append(battery(bench, s.pid, power))
        bench.report("wayland", rows)
    finally:
        for p in (win, s):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        if relay:
            relay.close()
        sway.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("saver")
    ap.add_argument("--samples", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=3)
    ap.add_argument("--build", action="append", default=[],
                    help="a build tree to take the tests' window helper from")
    a = ap.parse_args()
    saver = os.path.abspath(a.saver)
    if not os.access(saver, os.X_OK):
        print("power: skipped: no saver at %s" % saver)
        return 0
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    bench = Bench(a.samples, a.seconds)
    print("== power: CPU of the saver, one 1920x1080 view (median of %d samples of %.0f s)"
          % (a.samples, a.seconds))
    try:
        power = MockPower()
    except RuntimeError as e:
        print("battery rows skipped: %s" % e)
        power = None
    try:
        x11(bench, saver, power)
        wayland(bench, saver, power, a.build)
    finally:
        if power:
            power.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
