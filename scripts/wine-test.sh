#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: a fresh prefix in a temporary
# folder and a private Xvfb display for this run, then ctest in the build.
# A prefix made beforehand by scripts/wine-prefix.sh can be given instead as
# SNOWMERE_WINEPREFIX (the caller removes it).
# Usage: scripts/wine-test.sh BUILD_DIR [ctest args...]
set -uo pipefail
build=${1:?usage: wine-test.sh BUILD_DIR [ctest args...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/lib/xvfb_server.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/snowmere-wine.XXXXXX")
cleanup() {
  WINEPREFIX="${WINEPREFIX:-$tmp/prefix}" timeout 20 wineserver -k >/dev/null 2>&1
  xvfb_stop
  rm -rf "$tmp"
}
trap cleanup EXIT

xvfb_start -screen 0 1024x768x24 || exit 1

prefix=${SNOWMERE_WINEPREFIX:-$tmp/prefix}
if [ -z "${SNOWMERE_WINEPREFIX:-}" ]; then
  echo "wine-test: making a fresh Wine prefix"
  "$here/wine-prefix.sh" "$prefix" || { echo "wine-test: could not make a Wine prefix" >&2; exit 1; }
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all
# One wineserver for the whole run, and Wine's own background programs
# (services, the desktop) started here, outside any test: a background program
# started inside a test would hold that test's output open until it ends.
wineserver -p >/dev/null 2>&1
timeout 60 wine cmd /c exit >/dev/null 2>&1 </dev/null

cd "$build" && ctest --output-on-failure "$@"
