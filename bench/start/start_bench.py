#!/usr/bin/env python3
"""Figures, never a verdict: how fast the saver starts.

  --version   wall and CPU time of `snowmere --version` against /bin/true
              (the cost of starting any program), and the shared libraries
              it loads
  first frame start to first frame of `snowmere /s` on a private 1920x1080
              Xvfb (software GL) against minimal_gl, a program doing one
              clear and swap; both write "first-frame SECONDS" when their
              first frame is swapped (the saver through its bench hook,
              SNOWMERE_BENCH_FIRST_FRAME) and end there, so that their CPU
              time (all threads, user + system) is the CPU time of the
              start. Also against `minimal_gl --draw`, which makes one small
              draw of each kind the saver's first frame makes: the driver's
              first pipelines, which a clear alone never builds, are then on
              both sides

Runs are interleaved so that a busy machine weighs on both sides alike;
figures are medians. Exits 0 whatever it measures.

--realtime runs the X server and the first-frame programs at a round-robin
real-time priority (chrt; root or CAP_SYS_NICE), so that other work on a
busy machine barely delays them: figures near an idle machine's, where the
start's threads and the driver's run side by side as they do there.

Usage: start_bench.py SNOWMERE MINIMAL_GL [--runs N] [--realtime]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def run_ms(cmd, env=None):
    """(wall, CPU) milliseconds from spawn to exit, the CPU time being the
    process's own (user + system: less swayed by other load than the wall
    time); None when the program cannot be run."""
    t = time.monotonic()
    try:
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return None
    _, _, usage = os.wait4(p.pid, 0)
    p.returncode = 0  # reaped above
    return (time.monotonic() - t) * 1000, (usage.ru_utime + usage.ru_stime) * 1000


def first_frame_ms(cmd, env):
    """(wall, CPU) milliseconds: spawn to the first swap, from the program's
    own stamp, and the CPU time of all its threads until it ended there;
    None if it wrote no stamp."""
    t = time.monotonic()
    try:
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except OSError:
        return None
    timer = threading.Timer(120, p.kill)
    timer.start()
    try:
        err = p.stderr.read()
        p.stderr.close()
        _, _, usage = os.wait4(p.pid, 0)
        p.returncode = 0  # reaped above
    finally:
        timer.cancel()
    for line in err.decode(errors="replace").splitlines():
        if line.startswith("first-frame "):
            return (float(line.split()[1]) - t) * 1000, (usage.ru_utime + usage.ru_stime) * 1000
    return None


def loaded_libraries(saver):
    """The shared objects a --version run maps, and the dynamic linker's start-up time."""
    env = dict(os.environ, LD_DEBUG="files,statistics")
    try:
        p = subprocess.run([saver, "--version"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=60, check=False)
    except (OSError, subprocess.TimeoutExpired) as e:
        return "not run: %s" % e
    lines = p.stderr.decode(errors="replace").splitlines()
    objects = sum(1 for l in lines if "calling init:" in l)
    startup = next((l.split(":", 2)[-1].strip() for l in lines if "total startup time in dynamic loader" in l), "?")
    return "%d shared objects, dynamic loader %s" % (objects, startup)


def realtime_prefix():
    """The command prefix that runs a program at a real-time priority, or
    None (said) when this machine or user cannot."""
    chrt = shutil.which("chrt")
    if chrt and subprocess.run([chrt, "-r", "10", "true"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False).returncode == 0:
        return [chrt, "-r", "10"]
    print("first frame: no real-time priority here (chrt missing or not permitted): measured as usual")
    return None


def start_xvfb(size, prefix=()):
    r, w = os.pipe()
    p = subprocess.Popen([*prefix, "Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-noreset", "-screen", "0", size],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        display = f.readline().strip()
    if not display:
        p.kill()
        p.wait()
        return None, None
    return p, ":" + display


def report(label, mine, floor, unit="ms"):
    if not mine or not floor:
        print("%-34s no figures" % label)
        return
    a, b = statistics.median(mine), statistics.median(floor)
    print("%-34s %8.2f %s vs %8.2f %s  ratio %.2f  (medians of %d)" % (label, a, unit, b, unit, a / b, len(mine)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("saver")
    ap.add_argument("minimal_gl")
    ap.add_argument("--runs", type=int, default=25)
    ap.add_argument("--realtime", action="store_true", help="run the first-frame programs at real-time priority")
    a = ap.parse_args()

    # Other work on the machine weighs on both sides of every ratio, but
    # not always alike: say how busy it was.
    print("%-34s %.2f %.2f %.2f (1, 5, 15 min)" % ("load average at start", *os.getloadavg()))
    true = shutil.which("true") or "/bin/true"
    mine, floor = [], []
    mine_cpu, floor_cpu = [], []
    for _ in range(a.runs):
        m, f = run_ms([a.saver, "--version"]), run_ms([true])
        if m is not None and f is not None:
            mine.append(m[0])
            floor.append(f[0])
            mine_cpu.append(m[1])
            floor_cpu.append(f[1])
    report("snowmere --version / true", mine, floor)
    report("  its CPU time / true's", mine_cpu, floor_cpu)
    print("%-34s %s" % ("  loaded", loaded_libraries(a.saver)))

    if not shutil.which("Xvfb"):
        print("first frame: no Xvfb")
        return 0
    prefix = (realtime_prefix() or []) if a.realtime else []
    if prefix:
        print("first frame: X server and programs at real-time priority (%s)" % " ".join(prefix[1:]))
    xvfb, display = start_xvfb("1920x1080x24", prefix)
    if not xvfb:
        print("first frame: Xvfb did not start")
        return 0
    home = tempfile.mkdtemp(prefix="snowmere-bench-")
    try:
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home, SNOWMERE_BENCH_FIRST_FRAME="1")
        env.pop("WAYLAND_DISPLAY", None)
        saver, clear, draw = ([*prefix, a.saver, "/s"], [*prefix, a.minimal_gl],
                              [*prefix, a.minimal_gl, "--draw"])
        # One unmeasured run each: the file cache (and the driver's shader
        # cache, as on any machine that ran them before).
        for cmd in (saver, clear, draw):
            first_frame_ms(cmd, env)
        runs = {"mine": [], "clear": [], "draw": []}
        for _ in range(max(5, a.runs // 2)):
            m, c, d = first_frame_ms(saver, env), first_frame_ms(clear, env), first_frame_ms(draw, env)
            if m is not None and c is not None and d is not None:
                runs["mine"].append(m)
                runs["clear"].append(c)
                runs["draw"].append(d)
        wall = {k: [r[0] for r in v] for k, v in runs.items()}
        cpu = {k: [r[1] for r in v] for k, v in runs.items()}
        report("start to first frame / minimal GL", wall["mine"], wall["clear"])
        report("  its CPU time / minimal GL's", cpu["mine"], cpu["clear"])
        report("  / minimal GL drawing one of each", wall["mine"], wall["draw"])
        report("  its CPU time / that one's", cpu["mine"], cpu["draw"])
        print("%-34s %.2f %.2f %.2f (1, 5, 15 min)" % ("load average at end", *os.getloadavg()))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
