#!/usr/bin/env bash
# The whole test run behind `make test`: the Linux build, its tests while the
# Windows build compiles, the Windows build's tests under Wine beside them
# (each on displays of its own), then one summary line per platform.
# Usage: scripts/test-all.sh LINUX_BUILD WINDOWS_BUILD JOBS [linux cmake args...]
set -uo pipefail
lin=${1:?usage: test-all.sh LINUX_BUILD WINDOWS_BUILD JOBS [cmake args...]}
win=${2:?} jobs=${3:?}
shift 3
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
logs=$(mktemp -d "${TMPDIR:-/tmp}/snowmere-test.XXXXXX")
prefix_pid= lin_pid= wincfg_pid=
cleanup() {
  [ -n "$lin_pid" ] && kill "$lin_pid" 2>/dev/null
  [ -n "$wincfg_pid" ] && kill "$wincfg_pid" 2>/dev/null
  [ -n "$prefix_pid" ] && kill "$prefix_pid" 2>/dev/null
  WINEPREFIX="$logs/prefix" timeout 20 wineserver -k >/dev/null 2>&1
  rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$SECONDS
step() { printf '== %s (%d s)\n' "$*" $((SECONDS - start)); }

# The Windows build is configured and the Wine prefix made (it needs no
# display) while the Linux build is configured and compiles.
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DSNOWMERE_BENCH=OFF >"$logs/configure-windows.log" 2>&1 &
wincfg_pid=$!
scripts/wine-prefix.sh "$logs/prefix" >"$logs/prefix.log" 2>&1 &
prefix_pid=$!
cmake -S . -B "$lin" "$@" >"$logs/configure-linux.log" 2>&1 ||
  { cat "$logs/configure-linux.log"; echo "Linux: configuration failed"; exit 1; }

# The Linux tests run while the Windows build compiles: much of their time
# is spent waiting for windows and daemons.
lin_built=1 win_built=1
step "building for Linux ($lin)"
cmake --build "$lin" -j "$jobs" || lin_built=0
if [ $lin_built = 1 ]; then
  step "Linux tests started (their output follows the Windows tests')"
  (cd "$lin" && ctest --output-on-failure -j "$jobs" >"$logs/linux.log" 2>&1) &
  lin_pid=$!
fi
if wait "$wincfg_pid"; then
  wincfg_pid=
  step "building for Windows ($win)"
  cmake --build "$win" -j "$jobs" || win_built=0
else
  wincfg_pid=
  cat "$logs/configure-windows.log"
  echo "Windows: configuration failed"
  win_built=0
fi

win_rc=1
if [ $win_built = 1 ]; then
  if wait "$prefix_pid"; then
    prefix_pid=
    step "Windows tests under Wine"
    SNOWMERE_WINEPREFIX="$logs/prefix" scripts/wine-test.sh "$win" --output-on-failure -j "$jobs" \
      2>&1 | tee "$logs/windows.log"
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

# ctest's own count, as "N passed, N failed".
summary() {  # platform built log rc
  local line passed failed skipped
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$3" 2>/dev/null | tail -1)
  if [ "$2" != 1 ]; then
    echo "$1: build failed"
  elif [ -z "$line" ]; then
    echo "$1: no test result (status $4)"
  else
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    skipped=$(grep -c '\*\*\*Skipped' "$3")
    passed=$(( $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line") - failed - skipped ))
    if [ "$skipped" -gt 0 ]; then
      echo "$1: $passed passed, $failed failed, $skipped skipped"
    else
      echo "$1: $passed passed, $failed failed"
    fi
  fi
}
echo
step "done"
summary Linux "$lin_built" "$logs/linux.log" "$lin_rc"
summary Windows "$win_built" "$logs/windows.log" "$win_rc"
[ "$lin_rc" = 0 ] && [ "$win_rc" = 0 ]
