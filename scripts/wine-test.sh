#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: a fresh prefix in a temporary
# folder and private Xvfb displays for this run, then ctest in the build.
# A prefix made beforehand by scripts/wine-prefix.sh can be given instead as
# SNOWMERE_WINEPREFIX (the caller removes it, and any copies PREFIX.1,
# PREFIX.2... it made for the other desktops and PREFIX.pristine for the
# installer tests, which are then used).
#
# Tests that show windows or change the prefix take a desktop (ctest's
# RESOURCE_GROUPS desktops:1, see tests/lib/wine_desktop.sh): a display and a
# prefix of their own, one test at a time on each. SNOWMERE_WINE_DESKTOP_COUNT
# desktops (3 by default) let that many such tests run side by side; the
# others are copies of the first prefix, made before any test changed it.
# Tests that take no desktop run on the first one.
# Usage: scripts/wine-test.sh BUILD_DIR [ctest args...]
set -uo pipefail
build=${1:?usage: wine-test.sh BUILD_DIR [ctest args...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/lib/xvfb_server.sh"
. "$here/../tests/lib/wine_reg.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/snowmere-wine.XXXXXX")
desktops=${SNOWMERE_WINE_DESKTOP_COUNT:-3}
case $desktops in ''|*[!0-9]*|0) echo "wine-test: SNOWMERE_WINE_DESKTOP_COUNT must be a count of 1 or more" >&2; exit 2;; esac
xvfb_pids=()
cleanup() {
  local d
  for d in "$tmp"/desktops/*/prefix; do
    [ -f "$d" ] && WINEPREFIX=$(cat "$d") timeout 20 wineserver -k >/dev/null 2>&1
  done
  for d in "${xvfb_pids[@]}"; do XVFB_PID=$d xvfb_stop; done
  rm -rf "$tmp"
}
trap cleanup EXIT

prefix=${SNOWMERE_WINEPREFIX:-$tmp/prefix}
if [ -z "${SNOWMERE_WINEPREFIX:-}" ]; then
  echo "wine-test: making a fresh Wine prefix"
  "$here/wine-prefix.sh" "$prefix" || { echo "wine-test: could not make a Wine prefix" >&2; exit 1; }
fi
export WINEDEBUG=-all

# Desktop 0 is the prefix itself, the others copies of it (made while no
# wineserver runs for it, so that the copies are whole).
resources='{"version": {"major": 1, "minor": 0}, "local": [{"desktops": ['
for ((i = 0; i < desktops; i++)); do
  d="$tmp/desktops/$i"
  mkdir -p "$d"
  if [ $i -eq 0 ]; then
    p=$prefix
  elif [ -n "${SNOWMERE_WINEPREFIX:-}" ] && [ -f "$prefix.$i/system.reg" ]; then
    p="$prefix.$i"
  else
    p="$tmp/prefix.$i"
    "$here/wine-prefix.sh" --copy "$prefix" "$p" || { echo "wine-test: could not copy the Wine prefix" >&2; exit 1; }
  fi
  xvfb_start -screen 0 1024x768x24 || exit 1
  xvfb_pids+=("$XVFB_PID")
  echo "$DISPLAY" >"$d/display"
  echo "$p" >"$d/prefix"
  [ $i -gt 0 ] && resources+=', '
  resources+="{\"id\": \"$i\", \"slots\": 1}"
done
resources+=']}]}'
echo "$resources" >"$tmp/resources.json"

# The installer tests install into copies of one more copy, made before any
# test ran and never used itself (tests/packaging/wine_lib.sh): they change
# no desktop's prefix, so they take no desktop and run beside those that do.
if [ -n "${SNOWMERE_WINEPREFIX:-}" ] && [ -f "$prefix.pristine/system.reg" ]; then
  pristine="$prefix.pristine"
else
  pristine="$tmp/pristine"
  "$here/wine-prefix.sh" --copy "$prefix" "$pristine" || { echo "wine-test: could not copy the Wine prefix" >&2; exit 1; }
fi
export SNOWMERE_WINE_PRISTINE=$pristine

# One wineserver per prefix for the whole run, and Wine's own background
# programs (services, the desktop) started here, outside any test: a
# background program started inside a test would hold that test's output
# open until it ends. The desktops start side by side.
starts=()
for ((i = 0; i < desktops; i++)); do
  (
    export DISPLAY=$(cat "$tmp/desktops/$i/display") WINEPREFIX=$(cat "$tmp/desktops/$i/prefix")
    wineserver -p >/dev/null 2>&1
    timeout 60 wine "$(wine_sys cmd)" /c exit >/dev/null 2>&1 </dev/null
  ) &
  starts+=($!)
done
wait "${starts[@]}"

# Tests that take no desktop: the first one.
export SNOWMERE_WINE_DESKTOPS="$tmp/desktops"
export DISPLAY=$(cat "$tmp/desktops/0/display") WINEPREFIX=$prefix
cd "$build" && ctest --output-on-failure --resource-spec-file "$tmp/resources.json" "$@"
