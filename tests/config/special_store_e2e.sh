#!/usr/bin/env bash
# The saver with a FIFO where its settings store belongs: the screen saver
# mode and the settings dialog come up with the default settings and say why,
# instead of waiting forever for a writer; a save in the dialog reports the
# file and the cause and leaves the FIFO alone.
# Usage: special_store_e2e.sh SNOWMERE_PROGRAM SCREENSHOT_DIR
SNOWMERE=$1
SHOTS=$2
. "$(dirname "$0")/../lib/xvfb.sh"
mkdir -p "$SHOTS"

export XDG_CONFIG_HOME="$E2E_TMP/config"
STORE="$XDG_CONFIG_HOME/snowmere/registry.reg"
mkdir -p "$(dirname "$STORE")"
mkfifo "$STORE"

# wait_pid_window PID WHAT: the first visible window of PID.
wait_pid_window() {
  local end=$((SECONDS + 60)) w
  while [ $SECONDS -lt $end ]; do
    kill -0 "$1" 2>/dev/null || fail "$2: ended without a window: $(cat "$E2E_TMP/err")"
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "$2: no window (blocked on the FIFO?)"
}

expect_said() {
  grep -qF "snowmere: $STORE: is a FIFO; using the default settings" "$E2E_TMP/err" ||
    fail "$1: no message about the FIFO: $(cat "$E2E_TMP/err")"
}

# --- /s: the saver starts and ends on a key as usual -------------------------
"$SNOWMERE" /s 2>"$E2E_TMP/err" &
PID=$!
STOP_PIDS+=("$PID")
W=$(wait_pid_window "$PID" "/s")
sleep 0.5
xdotool key Escape
wait_exit "$PID" 20
expect_said "/s"

# --- /c: the dialog comes up; OK reports the cause and keeps the dialog ------
"$SNOWMERE" /c 2>"$E2E_TMP/err" &
PID=$!
STOP_PIDS+=("$PID")
W=$(wait_pid_window "$PID" "/c")
expect_said "/c"
xdotool windowfocus --sync "$W"
sleep 0.3
xdotool key Return   # OK is the default button
BOX=$(wait_window "^ScreenSaver$")
screenshot "$SHOTS/special-store-save-error.png"
[ -p "$STORE" ] || fail "/c: the FIFO was replaced"
kill "$PID" 2>/dev/null || true
wait_exit "$PID" 20

echo "special store e2e: ok"
