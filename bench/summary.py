#!/usr/bin/env python3
"""The figure table at the end of `make bench`: reads the JSON files the
benchmarks wrote in this run (--benchmark_out) and prints one row per figure
with its ratio or goal. Medians over the repetitions where the benchmarks
were repeated. Figures only: a missing or failed benchmark leaves its row
out and says why, and the exit status is always 0.

Usage: summary.py DIR   (DIR holds the *.json files, searched recursively)
"""
import glob
import json
import math
import os
import sys


def load(directory):
    """Every benchmark entry by run name: the median aggregate when there is
    one, otherwise the single run (the last one seen)."""
    runs, errors = {}, []
    for path in sorted(glob.glob(os.path.join(directory, "**", "*.json"), recursive=True)):
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            errors.append("%s: unreadable (%s)" % (os.path.basename(path), e))
            continue
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b.get("name", ""))
            if b.get("error_occurred"):
                errors.append("%s: %s" % (name, b.get("error_message", "failed")))
                continue
            median = b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"
            single = b.get("run_type", "iteration") == "iteration"
            if median or (single and not runs.get(name, {}).get("_median")):
                runs[name] = dict(b, _median=median)
    return runs, errors


def find(runs, prefix):
    for name, b in runs.items():
        if name == prefix or name.startswith(prefix + "/"):
            return b
    return None


def millis(b, key="real_time"):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b[key] * scale


def rows(runs):
    out = []
    b = find(runs, "BM_DefaultSceneVsFloor1080p")
    if b and "ratio" in b:
        frame, floor = 1000 / b["full_fps"], 1000 / b["floor_fps"]
        note = "frame %.2f ms, floor %.2f ms" % (frame, floor)
        if "cpu_ratio" in b:
            note += "; CPU time %.2f / %.2f ms, ratio %.2f" % (b["full_cpu_ms"], b["floor_cpu_ms"], b["cpu_ratio"])
        out.append(("full 1080p frame / floor (clear + swap)", "%.2f" % b["ratio"], note, "<= 2.0"))
        # What the scene adds to the clear and the swap: the ratio also moves
        # with the floor, which follows the machine's memory speed.
        note = "offscreen, wall time"
        if "cpu_ratio" in b:
            note += "; CPU time %.2f ms" % (b["full_cpu_ms"] - b["floor_cpu_ms"])
        scene = ("  the scene's own cost (frame - floor)", "%.2f ms" % (frame - floor), note, "")
    else:
        scene = None
    b = find(runs, "BM_DefaultSceneVsFloor1080pX11")
    if b and "ratio" in b:
        note = "frame %.2f ms, floor %.2f ms; CPU time %.2f / %.2f ms, ratio %.2f" % (
            1000 / b["full_fps"], 1000 / b["floor_fps"], b["full_cpu_ms"], b["floor_cpu_ms"], b["cpu_ratio"])
        out.append(("  the same in an X11 window (GLX, swap presents)", "%.2f" % b["ratio"], note, ""))
    if scene:
        out.append(scene)
    b = find(runs, "BM_TwoViewsVsOne1080p")
    if b and "ratio" in b:
        note = "one %.2f ms, two %.2f ms" % (b["one_view_ms"], b["two_views_ms"])
        if "cpu_ratio" in b:
            note += "; CPU time %.2f / %.2f ms, ratio %.2f" % (
                b["one_view_cpu_ms"], b["two_views_cpu_ms"], b["cpu_ratio"])
        out.append(("two 1080p views / one", "%.2f" % b["ratio"], note, "<= 1.3"))
    b = find(runs, "BM_Step")
    if b:
        out.append(("world step, default population", "%.3f ms" % millis(b, "cpu_time"),
                    "CPU time; %.3f ms wall" % millis(b), "<= 0.5 ms"))
    for name, label in (("BM_FlakeUpdate", "  of which the flakes' update"),
                        ("BM_FlakeUpdateTwoLanes", "  the flakes' update, two lanes (Windows)"),
                        ("BM_FlakeUpdateBaseline", "  the flakes' update, baseline vectors")):
        b = find(runs, name)
        if b:
            t, n = millis(b, "cpu_time"), b.get("flakes", 0)
            out.append((label, "%.3f ms" % t,
                        "%d flakes, %.2f ns a flake" % (n, t * 1e6 / n if n else 0), ""))
    units = {}
    for k in (1, 4, 16):
        u = find(runs, "BM_UnitsPart/%d" % k)
        if u:
            units[k] = millis(u, "cpu_time")
    for k, t in sorted(units.items()):
        note = "CPU time, %d units" % find(runs, "BM_UnitsPart/%d" % k).get("units", 0)
        if k > 1 and 1 in units and units[1] > 0:
            note += "; %.2fx the 1x figure, growth exponent %.2f" % (
                t / units[1], math.log(t / units[1]) / math.log(k))
        out.append(("units' part of a step, %dx population" % k, "%.3f ms" % t, note,
                    "exponent < 2" if k > 1 else ""))
    return out


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 0
    runs, errors = load(sys.argv[1])
    table = rows(runs)
    print("== figures of this run (medians where repeated)")
    if table:
        w = max(len(r[0]) for r in table)
        for name, value, note, goal in table:
            print("  %-*s  %10s  %-16s  %s" % (w, name, value, ("goal " + goal) if goal else "", note))
    for e in errors:
        print("  (no figure: %s)" % e)
    if not table and not errors:
        print("  (no benchmark results in %s)" % sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
