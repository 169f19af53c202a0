#!/usr/bin/env bash
# The whole test run behind `make test`: the Linux and Windows builds side by
# side, the Linux tests from the moment the Linux build is done, the Windows
# build's tests under Wine from the moment it is done (each on displays of
# their own), then one summary line per platform.
# The builds are CMakePresets.json's: LINUX_PRESET (linux or sanitize) and
# windows.
# Usage: scripts/test-all.sh LINUX_PRESET JOBS [linux cmake args...]
set -uo pipefail
lin_preset=${1:?usage: test-all.sh LINUX_PRESET JOBS [cmake args...]}
jobs=${2:?}
# Tests in parallel: most of the end-to-end tests wait for windows, daemons
# and timers, leaving a core idle at JOBS, so the Linux tests run twice as
# many at a time, and the Wine tests two more than JOBS (three Wine
# desktops, and the installers and the world's runs beside them).
lin_test_jobs=${SNOWMERE_LINUX_TEST_JOBS:-$((jobs * 2))}
win_test_jobs=${SNOWMERE_WINE_TEST_JOBS:-$((jobs + 2))}
shift 2
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Python runs as the interpreter `python3` names, found once and put first
# on PATH (the build records it too): a version manager's launcher, such as
# pyenv's shims, looks the interpreter up again at every start, which costs
# about a second on a loaded machine, and the tests start Python hundreds
# of times.
if py=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) && [ -x "$py" ]; then
  PATH="$(dirname "$py"):$PATH"
  export PATH
fi
lin=$(scripts/preset-dir "$lin_preset") && win=$(scripts/preset-dir windows) || exit 1
logs=$(mktemp -d "${TMPDIR:-/tmp}/snowmere-test.XXXXXX")
prefix_pid= lin_pid= win_pid=
cleanup() {
  local p
  [ -n "$lin_pid" ] && kill "$lin_pid" 2>/dev/null
  [ -n "$win_pid" ] && kill "$win_pid" 2>/dev/null
  [ -n "$prefix_pid" ] && kill "$prefix_pid" 2>/dev/null
  for p in "$logs"/prefix "$logs"/prefix.*; do
    [ -d "$p" ] && WINEPREFIX="$p" timeout 20 wineserver -k >/dev/null 2>&1
  done
  rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$SECONDS
step() { printf '== %s (%d s)\n' "$*" $((SECONDS - start)); }
# timed NAME COMMAND...: runs the command and notes its wall time and the
# CPU time of its processes in $logs/cpu (printed at the end: what each
# phase costs, whatever ran beside it).
timed() {
  local name=$1 TIMEFORMAT
  shift
  TIMEFORMAT="  $name: %0R s wall, %0U s user + %0S s sys"
  { time "$@" 2>&4; } 4>&2 2>>"$logs/cpu"
}

# The Windows build is configured and compiled, and the Wine prefix made
# with a copy of it for each further Wine desktop and one for the installer
# tests (see scripts/wine-test.sh),
# while the Linux build is configured and compiles: compiling keeps both
# cores busy, the tests after it leave room, so the builds go first, side by
# side, and each platform's tests start as soon as its own build is done.
# The Windows build's output is kept in a log and shown once it is done.
desktops=${SNOWMERE_WINE_DESKTOP_COUNT:-3}
build_windows() {
  timed "configure Windows" scripts/configure-preset windows >"$logs/configure-windows.log" 2>&1 ||
    { echo config >"$logs/windows-built"; return 1; }
  timed "Windows build" cmake --build "$win" -j "$jobs" >"$logs/build-windows.log" 2>&1 ||
    { echo build >"$logs/windows-built"; return 1; }
  echo ok >"$logs/windows-built"
}
build_windows &
win_pid=$!
make_prefixes() {
  local i
  scripts/wine-prefix.sh "$logs/prefix" || return 1
  for ((i = 1; i < desktops; i++)); do scripts/wine-prefix.sh --copy "$logs/prefix" "$logs/prefix.$i" || return 1; done
  scripts/wine-prefix.sh --copy "$logs/prefix" "$logs/prefix.pristine"
}
timed "Wine prefixes" make_prefixes >"$logs/prefix.log" 2>&1 &
prefix_pid=$!
timed "configure Linux" scripts/configure-preset "$lin_preset" "$@" >"$logs/configure-linux.log" 2>&1 ||
  { cat "$logs/configure-linux.log"; echo "Linux: configuration failed"; exit 1; }

# The Linux tests run while the Windows build compiles and its tests run:
# much of their time is spent waiting for windows and daemons.
lin_built=1 win_built=1
step "building for Linux ($lin), and for Windows ($win) beside it"
timed "Linux build" cmake --build "$lin" -j "$jobs" || lin_built=0
if [ $lin_built = 1 ]; then
  step "Linux tests started, $lin_test_jobs at a time (their output follows the Windows tests')"
  (cd "$lin" && timed "Linux tests" ctest --output-on-failure -j "$lin_test_jobs" --output-junit "$logs/linux.xml" \
     >"$logs/linux.log" 2>&1) &
  lin_pid=$!
fi
wait "$win_pid"
win_pid=
step "built for Windows ($win)"
case $(cat "$logs/windows-built" 2>/dev/null) in
  ok) grep -E 'warning:|error:' "$logs/build-windows.log" ;;
  config)
    cat "$logs/configure-windows.log"
    echo "Windows: configuration failed"
    win_built=0 ;;
  *)
    cat "$logs/build-windows.log"
    win_built=0 ;;
esac

win_rc=1
if [ $win_built = 1 ]; then
  if wait "$prefix_pid"; then
    prefix_pid=
    step "Windows tests under Wine, $win_test_jobs at a time"
    SNOWMERE_WINEPREFIX="$logs/prefix" SNOWMERE_WINE_DESKTOP_COUNT=$desktops \
      timed "Windows tests" scripts/wine-test.sh "$win" --output-on-failure -j "$win_test_jobs" \
      --output-junit "$logs/windows.xml" 2>&1 | tee "$logs/windows.log"
    win_rc=${PIPESTATUS[0]}
  else
    prefix_pid=
    cat "$logs/prefix.log"
    echo "wine-test: could not make a Wine prefix" | tee "$logs/windows.log"
  fi
fi

lin_rc=1
if [ -n "$lin_pid" ]; then
  wait "$lin_pid"
  lin_rc=$?
  lin_pid=
  step "Linux tests"
  cat "$logs/linux.log"
fi

# ctest's own count, from its JUnit report, as "N passed, N failed" (and
# ", N skipped" when tests were skipped).
summary() {  # platform built junit-file rc
  local counts
  if [ "$2" != 1 ]; then
    echo "$1: build failed"
  elif ! counts=$(python3 - "$3" 2>/dev/null <<'PY'
import sys
import xml.etree.ElementTree as ET
# A test skipped on purpose (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) is
# "notrun" with a SKIP_ reason; one that could not run counts as failed, as
# in ctest's own count. Disabled tests count nowhere.
n = {"passed": 0, "failed": 0, "skipped": 0}
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status, skip = case.get("status"), case.find("skipped")
    if status == "run":
        n["passed"] += 1
    elif status == "notrun" and skip is not None and skip.get("message", "").startswith("SKIP_"):
        n["skipped"] += 1
    elif status != "disabled":
        n["failed"] += 1
print(n["passed"], n["failed"], n["skipped"])
PY
  ); then
    echo "$1: no test result (status $4)"
  else
    set -- "$1" $counts
    if [ "$4" -gt 0 ]; then
      echo "$1: $2 passed, $3 failed, $4 skipped"
    else
      echo "$1: $2 passed, $3 failed"
    fi
  fi
}
echo
step "done"
echo "CPU by phase (wall time, user + sys of its processes):"
cat "$logs/cpu" 2>/dev/null
summary Linux "$lin_built" "$logs/linux.xml" "$lin_rc"
summary Windows "$win_built" "$logs/windows.xml" "$win_rc"
[ "$lin_rc" = 0 ] && [ "$win_rc" = 0 ]
