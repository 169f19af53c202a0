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

# A free display number, away from :0 and other sessions' servers.
n=$((300 + RANDOM % 500))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
shot="$(cd "$(dirname "$saver")" && pwd)/snowmere-run.png"
Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
saver_pid=""
trap '[ -z "$saver_pid" ] || kill "$saver_pid" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
echo "snowmere: no display, running in Xvfb :$n for $seconds s"
DISPLAY=":$n" "$saver" --x11 &
saver_pid=$!
sleep "$seconds"
DISPLAY=":$n" import -window root "$shot"
kill -TERM "$saver_pid" 2>/dev/null || true
wait "$saver_pid" 2>/dev/null || true
echo "screenshot: $shot"
