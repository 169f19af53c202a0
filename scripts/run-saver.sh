#!/usr/bin/env bash
# Starts the saver in interactive mode (on the Wayland compositor when
# $WAYLAND_DISPLAY names one). With no display ($DISPLAY and $WAYLAND_DISPLAY unset) it
# runs inside a private Xvfb for a few seconds and leaves a screenshot.
# Usage: scripts/run-saver.sh PATH-TO-SNOWMERE [SECONDS]
set -euo pipefail
saver=$1
seconds=${2:-6}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$saver"
fi

shot="$(cd "$(dirname "$saver")" && pwd)/snowmere-run.png"
. "$(dirname "$0")/../tests/lib/xvfb_server.sh"
saver_pid=""
trap '[ -z "$saver_pid" ] || kill "$saver_pid" 2>/dev/null || true; xvfb_stop' EXIT
xvfb_start -screen 0 1280x720x24
echo "snowmere: no display, running in Xvfb $DISPLAY for $seconds s"
"$saver" --x11 &
saver_pid=$!
sleep "$seconds"
import -window root "$shot"
kill -TERM "$saver_pid" 2>/dev/null || true
wait "$saver_pid" 2>/dev/null || true
echo "screenshot: $shot"
