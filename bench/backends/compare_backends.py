#!/usr/bin/env python3
"""Figures, never a verdict: the saver's frame rate, frame cost and CPU on one
1920x1080 output, Wayland (a private headless sway, software rendering)
against X11 (a private Xvfb with GLX, software rendering), one after the
other on this machine. Reads the statistics line of the window title once a
second and the process's CPU time from /proc over the run.

Usage: compare_backends.py BUILD/saver/shell/snowmere [--seconds 20]
(needs the build's tests/wayland/e2e_wl_helper too)
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "wayland"))
import wayland_e2e  # noqa: E402  (its private sway)

STAT = re.compile(r"FPS: ([0-9.,]+)\s+Units: (\d+)\s+([0-9.,]+)\S*\s+Draw: (\d+)%\s+Calc: (\d+)%")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(label, cmd, env, title, seconds, server_pid):
    """The saver's figures, and the CPU of the display server that shows its frames."""
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)  # start-up and the first frames
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        s0 = cpu_seconds(server_pid)
        rows = []
        while time.monotonic() - t0 < seconds:
            time.sleep(1)
            m = STAT.search(title() or "")
            if m:
                rows.append((float(m.group(1).replace(",", ".")), int(m.group(4)), int(m.group(5))))
        span = time.monotonic() - t0
        cpu = (cpu_seconds(p.pid) - c0) / span * 100
        server = (cpu_seconds(server_pid) - s0) / span * 100
    finally:
        p.terminate()
        p.wait(10)
    if not rows:
        print("%-8s no statistics line read" % label)
        return
    fps = statistics.median(r[0] for r in rows)
    print("%-8s %6.1f fps  %6.1f ms/frame  draw %3d%%  calc %3d%%  CPU %4.0f%%, display server %4.0f%% "
          "(of one core; %d samples)"
          % (label, fps, 1000 / fps if fps else 0, statistics.median(r[1] for r in rows),
             statistics.median(r[2] for r in rows), cpu, server, len(rows)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("saver")
    ap.add_argument("--seconds", type=float, default=20)
    a = ap.parse_args()
    saver = os.path.abspath(a.saver)
    # The tests' helper client gives the seat a pointer; it sits in the same build tree.
    helper = os.path.join(os.path.dirname(saver), "..", "..", "tests", "wayland", "e2e_wl_helper")
    wayland_e2e.ARGS = argparse.Namespace(saver=saver, helper=os.path.abspath(helper), bare=None)

    sway = wayland_e2e.Sway.__new__(wayland_e2e.Sway)
    try:
        wayland_e2e.Sway.__init__(sway, outputs=1, width=1920, height=1080)
    except wayland_e2e.Failure as e:
        print("wayland: no sway (%s)" % e)
        sway = None
    if sway:
        def title():
            tree = json.loads(sway.msg("-t", "get_tree", check_rc=False).stdout or "{}")
            stack = [tree]
            while stack:
                n = stack.pop()
                if n.get("app_id") == "snowmere":
                    return n.get("name")
                stack += n.get("nodes", []) + n.get("floating_nodes", [])
            return None
        try:
            measure("wayland", [saver, "--wayland"], sway.env, title, a.seconds, sway.proc.pid)
        finally:
            sway.close()

    x = wayland_e2e_xvfb()
    try:
        env = dict(os.environ, DISPLAY=x[1])
        env.pop("WAYLAND_DISPLAY", None)

        def title():
            r = subprocess.run(["xdotool", "search", "--name", "^FPS", "getwindowname"], env=env,
                               capture_output=True, text=True)
            return r.stdout.strip().splitlines()[0] if r.stdout.strip() else None
        measure("x11", [saver, "--x11"], env, title, a.seconds, x[0].pid)
    finally:
        x[0].terminate()
        x[0].wait(10)


def wayland_e2e_xvfb():
    """A private Xvfb (1920x1080, GLX) on a free display; (process, name)."""
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    num = b""
    while not num.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        num += chunk
    os.close(r)
    return p, ":" + num.decode().strip()


if __name__ == "__main__":
    main()
