#!/usr/bin/env bash
# The settings dialog at GTK's scales under Xvfb: plain, GDK_SCALE=2 (every
# pixel doubled), GDK_DPI_SCALE=2 (text twice as large) and both. The checker
# reports each control and its verdict; a screenshot of each is kept. Last,
# captions three times as long, which must push the controls after them aside.
# Usage: dialog_scale_e2e.sh DIALOG_SCALE_CHECK SCREENSHOT_DIR
set -euo pipefail
CHECK=$1
SHOTS=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/xvfb_server.sh"
export LSAN_OPTIONS="suppressions=$here/../lib/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
tmp=$(mktemp -d /tmp/snowmere-e2e-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A screen large enough for the dialog at four times its size.
xvfb_start -screen 0 1600x1000x24 || fail "no display"
export XDG_CONFIG_HOME="$tmp/config"
unset GDK_SCALE GDK_DPI_SCALE

mkdir -p "$SHOTS"
for run in plain "GDK_SCALE=2" "GDK_DPI_SCALE=2" "GDK_SCALE=2 GDK_DPI_SCALE=2" long; do
  name=$run scales=$run arg=
  [ "$run" = plain ] && scales=
  [ "$run" = long ] && scales= arg=long
  echo "== $name"
  env $scales "$CHECK" $arg >"$tmp/out" 2>"$tmp/err" &
  p=$!
  pids+=($p)
  for _ in $(seq 400); do grep -q '^ready' "$tmp/out" && break; kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  cat "$tmp/out"
  grep -q '^ready' "$tmp/out" || fail "$name: the dialog was not checked: $(cat "$tmp/err")"
  import -window root "$SHOTS/settings-dialog-${name// /-}.png"
  w=$(xdotool search --onlyvisible --name '^Settings$' | head -1)
  [ -n "$w" ] || fail "$name: no dialog window"
  xdotool windowfocus --sync "$w" key Escape
  for _ in $(seq 200); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
  status=0
  wait "$p" || status=$?
  [ "$status" -eq 0 ] || fail "$name: $(grep FAIL "$tmp/out" | tr '\n' ' ') (status $status)"
done
echo "settings dialog at every scale: ok (screenshots in $SHOTS)"
