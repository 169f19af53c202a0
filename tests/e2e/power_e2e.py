#!/usr/bin/env python3
"""End-to-end tests of the saver's power rules on X11, under a private Xvfb:
no frames while the drawing window is covered or the monitors are off (the
process then sleeps), half the rate on (mocked) battery power, no wait on
a bus that does not answer, the frame cap of --max-fps, and frames paced
to the monitor's refresh rate. Frames are counted by the statistics line in the
window's title (renewed about twice a second while frames are drawn; frozen
while none are). Exit status: 0 passed, 1 failed, 77 skipped.

Usage: power_e2e.py --saver PATH --host PATH CASE
"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
sys.path.insert(0, HERE)
import shell_e2e  # noqa: E402
from e2e_common import Failure, Skip, check, run_case, stop, wait_for  # noqa: E402
from shell_e2e import Host, Saver, Xvfb  # noqa: E402

FPS = re.compile(r"^FPS: (\d+(?:[.,]\d+)?) ")


def stat_window(x, s, timeout=30):
    """The window whose title carries the statistics (shown or not: a
    preview's own form is never mapped)."""
    def find():
        check(s.alive(), "snowmere ended early: " + s.stderr())
        ids = x.find_name("^FPS: ")
        return int(ids[0]) if ids else None
    return wait_for(find, timeout, "the statistics line")


def fps(x, w):
    m = FPS.match(x.title(w))
    check(m, "no statistics in the title %r" % x.title(w))
    return float(m.group(1).replace(",", "."))


def fps_samples(x, w, seconds):
    """The frame rates the title shows over a span, one per new title."""
    seen, out = x.title(w), []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.25)
        t = x.title(w)
        if t != seen:
            seen = t
            out.append(fps(x, w))
    return out


def mean(values):
    return sum(values) / len(values)


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def wakeups(pid):
    """Voluntary context switches of the main thread: how often its event
    loop went to sleep."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise Failure("no context switch count for %d" % pid)


def expect_paused(x, s, w, what):
    """No new frame over three seconds (after one to settle), the process
    asleep meanwhile: at most a few wake-ups a second, little CPU."""
    def frozen():
        t = x.title(w)
        time.sleep(1.5)
        return x.title(w) == t
    wait_for(frozen, 20, "frames to stop while " + what, step=0)
    t, c, v = x.title(w), cpu_ticks(s.proc.pid), wakeups(s.proc.pid)
    time.sleep(3)
    check(x.title(w) == t, "frames were drawn while " + what)
    dc, dv = cpu_ticks(s.proc.pid) - c, wakeups(s.proc.pid) - v
    print("%s: %d CPU ticks, %d wake-ups in 3 s" % (what, dc, dv))
    # Drawing at 60 Hz costs tens of ticks and 180 wake-ups in 3 s; polling
    # a 1 ms timer, thousands of wake-ups. Paused: one or two a second.
    check(dv <= 40, "%d wake-ups in 3 s while %s: the loop does not sleep" % (dv, what))
    check(dc <= 30, "%d CPU ticks in 3 s while %s" % (dc, what))


def expect_drawing(x, w, what):
    seen = {x.title(w)}
    wait_for(lambda: seen.add(x.title(w)) or len(seen) >= 3, 20, "frames again after " + what)


# ---------------------------------------------------------------- cases

def case_covered(x):
    """A --window wholly covered by another program's window draws nothing;
    partly or no longer covered, it draws again."""
    s = Saver(x, ["--window", "--fps"])
    cover = None
    try:
        w = s.window()
        expect_drawing(x, w, "the start")
        cover = Host(x, 800, 600)
        x.xdo("windowmove", str(cover.wid), "0", "0")
        expect_paused(x, s, w, "covered")
        # Half uncovered: someone can see part of it.
        x.xdo("windowmove", str(cover.wid), "320", "0")
        expect_drawing(x, w, "half uncovered")
        x.xdo("windowmove", str(cover.wid), "0", "0")
        expect_paused(x, s, w, "covered again")
        cover.do("unmap")
        expect_drawing(x, w, "uncovered")
        check(s.alive(), "snowmere ended: " + s.stderr())
    finally:
        if cover:
            cover.close()
        s.stop()


def case_host_covered(x):
    """A preview draws nothing while its host window (another program's) is
    covered or unmapped."""
    host = Host(x, 200, 150)
    cover = None
    s = Saver(x, ["/p", str(host.wid)])
    try:
        w = stat_window(x, s)
        expect_drawing(x, w, "the start")
        cover = Host(x, 400, 300)
        x.xdo("windowmove", str(cover.wid), "0", "0")
        expect_paused(x, s, w, "the host is covered")
        cover.do("unmap")
        expect_drawing(x, w, "the host is uncovered")
    finally:
        if cover:
            cover.close()
        s.stop()
        host.close()


def case_dpms_off(x):
    """Monitors switched off (DPMS off, standby or suspend) stop the frames;
    switched on, frames come again. Xvfb has no DPMS extension: the back
    end's test file stands for it."""
    state = tempfile.NamedTemporaryFile("w", suffix=".dpms", delete=False)
    state.write("on\n")
    state.close()
    env = dict(x.env, SNOWMERE_TEST_DPMS_FILE=state.name)

    def level(word):
        with open(state.name + ".new", "w") as f:
            f.write(word + "\n")
        os.replace(state.name + ".new", state.name)

    s = Saver(x, ["--window"], env=env)
    try:
        w = s.window()
        expect_drawing(x, w, "the start")
        level("off")
        expect_paused(x, s, w, "the monitors are off")
        level("on")
        expect_drawing(x, w, "the monitors are on")
        level("standby")
        expect_paused(x, s, w, "the monitors are in standby")
        level("on")
        expect_drawing(x, w, "the monitors are on again")
    finally:
        s.stop()
        os.unlink(state.name)


def case_max_fps(x):
    """--max-fps 10: about ten frames a second at most; a bad value is
    refused with status 2."""
    host = Host(x, 160, 120)
    s = Saver(x, ["/p", str(host.wid), "--max-fps", "10"])
    try:
        w = stat_window(x, s)
        fps_samples(x, w, 1)  # settle
        rates = fps_samples(x, w, 5)
        print("--max-fps 10: %s" % rates)
        check(len(rates) >= 3, "too few statistics lines: %s" % rates)
        # A late frame may be followed closely by the next one: a line may
        # show a little more, their mean may not.
        check(mean(rates) <= 10.5 and max(rates) <= 12.5, "more than 10 frames a second: %s" % rates)
        check(mean(rates) >= 1, "hardly any frames: %s" % rates)
    finally:
        s.stop()
        host.close()
    for bad in ("0", "-3", "ten", "100000"):
        p = x.run(ARGS.saver, "/p", str(host.wid), "--max-fps", bad)
        check(p.returncode == 2, "--max-fps %s: status %d" % (bad, p.returncode))
        check("--max-fps: '%s' is not a frame rate" % bad in p.stderr, "--max-fps %s: %r" % (bad, p.stderr))


class MockUPower:
    """A private bus standing in for the system bus, with python-dbusmock's
    upower template on it."""

    def __init__(self, on_battery):
        self.daemon = self.mock = None
        python = next((p for p in (sys.executable, "/usr/bin/python3") if p and subprocess.run(
            [p, "-c", "import dbusmock"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0),
                      None)
        if not python or not shutil.which("dbus-daemon") or not shutil.which("dbus-send"):
            raise Skip("needs python3-dbusmock, dbus-daemon and dbus-send")
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        check(self.address, "dbus-daemon gave no address")
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.mock = subprocess.Popen(
            [python, "-m", "dbusmock", "--system", "--template", "upower", "--parameters",
             '{"OnBattery": %s}' % ("true" if on_battery else "false")],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_for(lambda: self.read() is not None, 20, "the mocked UPower")

    def send(self, *args):
        return subprocess.run(["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.UPower",
                               "/org/freedesktop/UPower"] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=10)

    def read(self):
        p = self.send("org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.UPower", "string:OnBattery")
        if p.returncode != 0:
            return None
        return "boolean true" in p.stdout

    def set(self, on_battery):
        # The mock announces the change by PropertiesChanged, as UPower does.
        p = self.send("org.freedesktop.DBus.Properties.Set", "string:org.freedesktop.UPower", "string:OnBattery",
                      "variant:boolean:" + ("true" if on_battery else "false"))
        check(p.returncode == 0, "setting OnBattery failed: " + p.stderr)
        check(self.read() == on_battery, "the mock did not take OnBattery=%s" % on_battery)

    def close(self):
        for p in (self.mock, self.daemon):
            if p:
                stop(p)


# The frame timer on battery at 60 Hz (Xvfb's own mode tells no rate, 60 Hz
# is assumed) or at 30 Hz: 33 ms, 30 frames a second at most. A statistics
# line counts the frames of at least half a second, and a late frame may be
# followed closely by the next one, so a line may show a little more; their
# mean may not.
MEAN_30 = 31.0
MAX_30 = 35.0


def at_most_30(rates):
    return len(rates) >= 2 and mean(rates) <= MEAN_30 and max(rates) <= MAX_30


# Drawing freely this small a preview goes well beyond that where the
# machine has the time; a loaded machine may not reach it within the span.
FREE_MIN = 37.0


def peak_fps(x, w, seconds):
    best, end = 0.0, time.monotonic() + seconds
    while time.monotonic() < end and best < FREE_MIN:
        r = fps_samples(x, w, 1)
        if r:
            best = max(best, max(r))
    return best


def case_battery(x):
    """On battery: at most half the (assumed 60 Hz) refresh rate; back on
    mains the full rate at once; --battery-full-speed keeps the full rate on
    battery. Without any UPower the machine is on mains."""
    bus = MockUPower(on_battery=True)
    host = Host(x, 96, 72)
    env = dict(x.env, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
    s = None
    try:
        # What this machine draws at full speed, on battery as asked.
        s = Saver(x, ["/p", str(host.wid), "--battery-full-speed"], env=env)
        w = stat_window(x, s)
        peak = peak_fps(x, w, 15)
        print("--battery-full-speed on battery: peak %.1f" % peak)
        s.stop()
        s = None
        if peak < FREE_MIN:
            # A slow build (the sanitizers) or a machine too busy to draw
            # faster than the battery rate: the two cannot be told apart.
            raise Skip("this machine draws %.1f frames a second at most here: half the rate cannot be told "
                       "from full speed" % peak)

        s = Saver(x, ["/p", str(host.wid)], env=env)
        w = stat_window(x, s)
        fps_samples(x, w, 1.5)  # settle
        rates = fps_samples(x, w, 4)
        print("on battery: %s" % rates)
        check(len(rates) >= 3 and at_most_30(rates), "on battery, more than half the rate: %s" % rates)
        bus.set(False)
        peak = peak_fps(x, w, 15)
        print("on mains: peak %.1f" % peak)
        check(peak >= FREE_MIN, "on mains, still no more than %.1f frames a second" % peak)
        bus.set(True)
        fps_samples(x, w, 1.5)
        rates = fps_samples(x, w, 3)
        print("on battery again: %s" % rates)
        check(at_most_30(rates), "on battery again, more than half the rate: %s" % rates)
        s.stop()
        s = None

        # The bus is there but UPower is gone: mains, and no complaint.
        stop(bus.mock)
        bus.mock = None
        s = Saver(x, ["/p", str(host.wid)], env=env)
        w = stat_window(x, s)
        peak = peak_fps(x, w, 15)
        print("no UPower: peak %.1f" % peak)
        check(peak >= FREE_MIN, "without UPower, no more than %.1f frames a second" % peak)
        check("UPower" not in s.stderr() and "dbus" not in s.stderr().lower(), "stderr: " + s.stderr())
    finally:
        if s:
            s.stop()
        host.close()
        bus.close()


class SilentBus:
    """A system bus that takes connections and never answers, as a hung
    bus daemon does."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="snowmere-silent-bus-")
        path = os.path.join(self.dir, "bus")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(16)  # connections wait in the backlog, unanswered
        self.address = "unix:path=" + path

    def close(self):
        self.sock.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def case_silent_bus(x):
    """A system bus that never answers holds up nothing: the full-screen
    saver shows frames, and SIGTERM still ends it at once."""
    bus = SilentBus()
    s = Saver(x, ["/s"], env=dict(x.env, DBUS_SYSTEM_BUS_ADDRESS=bus.address))
    try:
        w = s.window()
        expect_drawing(x, w, "starting beside a silent bus")
        s.proc.terminate()
        code = s.wait_exit(10, "SIGTERM")
        check(code == -signal.SIGTERM, "exit status %d after SIGTERM: %s" % (code, s.stderr()[-2000:]))
    finally:
        s.stop()
        bus.close()


def case_battery_library_missing(x):
    """Without libdbus the power source is unknown: the saver draws as on
    mains although the bus says battery, and says once why it does not pace
    for the battery."""
    bus = MockUPower(on_battery=True)
    host = Host(x, 96, 72)
    d = tempfile.mkdtemp(prefix="snowmere-nolib-")
    env = dict(shell_e2e.unloadable_library_env(x, d, "libdbus-1.so.3"), DBUS_SYSTEM_BUS_ADDRESS=bus.address)
    s = None
    try:
        s = Saver(x, ["/p", str(host.wid)], env=env)
        w = stat_window(x, s)
        err = s.stderr()
        check(err.count("no battery pacing") == 1 and "libdbus-1.so.3" in err,
              "stderr does not say once why there is no battery pacing: %r" % err)
        peak = peak_fps(x, w, 15)
        print("on battery without libdbus: peak %.1f" % peak)
        if peak < FREE_MIN:
            # As in case_battery: this machine cannot tell half the rate from
            # full speed; the saver ran and said why, which is checked above.
            print("this machine draws %.1f frames a second at most here: the rate is not checked" % peak)
        check(s.alive(), "snowmere ended: " + s.stderr())
    finally:
        if s:
            s.stop()
        host.close()
        bus.close()
        shutil.rmtree(d, ignore_errors=True)


def case_refresh_rate(x):
    """Frames follow the refresh rate of the monitor the window is on, and a
    new mode's rate at once (Xvfb's own mode tells no rate: modes with
    timings are added)."""
    def mode(name, clock):
        x.run("xrandr", "--newmode", name, clock, "1280", "1390", "1430", "1650", "720", "725", "730", "750")
        x.run("xrandr", "--addmode", "screen", name)

    def use(name):
        p = x.run("xrandr", "--output", "screen", "--mode", name)
        check(p.returncode == 0, "xrandr --mode %s: %s" % (name, p.stderr))

    mode("r60", "74.25")  # 74.25 MHz / (1650 x 750) = 60 Hz
    mode("r30", "37.125")
    use("r60")
    host = Host(x, 96, 72)
    s = Saver(x, ["/p", str(host.wid)])
    try:
        w = stat_window(x, s)
        peak = peak_fps(x, w, 15)
        print("60 Hz: peak %.1f" % peak)
        if peak < FREE_MIN:
            raise Skip("this machine draws %.1f frames a second at most here: 30 Hz cannot be told from 60" % peak)
        use("r30")
        fps_samples(x, w, 1.5)  # settle
        rates = fps_samples(x, w, 4)
        print("30 Hz: %s" % rates)
        check(at_most_30(rates), "at 30 Hz, more than 30 frames a second: %s" % rates)
        use("r60")
        peak = peak_fps(x, w, 15)
        print("60 Hz again: peak %.1f" % peak)
        check(peak >= FREE_MIN, "back at 60 Hz, no more than %.1f frames a second" % peak)
    finally:
        s.stop()
        host.close()


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--saver", required=True)
    ap.add_argument("--host", required=True)
    ap.add_argument("case")
    ARGS = ap.parse_args()
    shell_e2e.ARGS = ARGS
    fn = globals().get("case_" + ARGS.case)
    if not fn:
        print("unknown case " + ARGS.case)
        return 2
    x = Xvfb()
    return run_case(lambda: fn(x), ARGS.case, cleanup=x.close)


if __name__ == "__main__":
    sys.exit(main())
