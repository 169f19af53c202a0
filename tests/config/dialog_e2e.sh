#!/usr/bin/env bash
# The settings dialog end to end under Xvfb, driven by keyboard.
# Usage: dialog_e2e.sh SETTINGS_DIALOG_PROGRAM SCREENSHOT_DIR
DRIVER=$1
SHOTS=$2
. "$(dirname "$0")/../lib/xvfb.sh"
on_fail() { [ -s "$E2E_TMP/dialog.err" ] && { echo "dialog stderr:"; cat "$E2E_TMP/dialog.err"; } || true; }

store() { echo "$XDG_CONFIG_HOME/snowmere/registry.reg"; }

start_dialog() {
  echo "== dialog with XDG_CONFIG_HOME=$XDG_CONFIG_HOME"
  "$DRIVER" 2>>"$E2E_TMP/dialog.err" &
  DIALOG_PID=$!
  STOP_PIDS+=("$DIALOG_PID")
  WIN=$(wait_window '^Settings$')
  xdotool windowfocus --sync "$WIN"
  sleep 0.3
  read -r WX WY < <(window_origin "$WIN")
}

# ticked BOX-TOP: whether the check box whose row starts at client y is
# ticked (a ticked box is filled with the theme's blue).
ticked() {
  local r g b
  read -r r g b < <(mean_colour $((WX + 24)) $((WY + $1 + 2)) 15 13)
  [ $((b - r)) -gt 60 ]
}
unticked() { ! ticked "$1"; }
# Waits (a loaded machine draws late) for a box to show the expected state.
expect() { eventually 10 "$2" "$1" || fail "$3"; }

press() { xdotool key "$@"; sleep 0.3; }

# --- no key: both ticked; untick "Show time", Enter stores 1 and 0 ---------
export XDG_CONFIG_HOME="$E2E_TMP/case1"
start_dialog
read -r _ _ w h < <(xwininfo -id "$WIN" | awk '/Width/ {w=$2} /Height/ {h=$2} END {print 0, 0, w, h}')
[ "$w x $h" = "294 x 151" ] || fail "client area is $w x $h"
expect 16 ticked "Show time not ticked without a stored key"
expect 40 ticked "Show trails not ticked without a stored key"
screenshot "$SHOTS/settings-dialog.png"
press space
expect 16 unticked "Space did not untick the focused first box (Show time)"
ticked 40 || fail "Show trails changed"
press Return
wait_exit "$DIALOG_PID" 10
[ "$EXIT_STATUS" -eq 0 ] || fail "dialog exit status $EXIT_STATUS"
grep -qx '"ShowTrail"=dword:00000001' "$(store)" || fail "ShowTrail not 1: $(cat "$(store)")"
grep -qx '"ShowTime"=dword:00000000' "$(store)" || fail "ShowTime not 0: $(cat "$(store)")"

# --- the stored pair shows; untick and Esc stores nothing -------------------
start_dialog
expect 40 ticked "Show trails not ticked although stored on"   # drawn by now
unticked 16 || fail "Show time ticked although stored off"
before=$(sha256sum "$(store)")
press Tab space      # focus to "Show trails", untick it
expect 40 unticked "Tab then Space did not untick Show trails"
press Escape
wait_exit "$DIALOG_PID" 10
[ "$(sha256sum "$(store)")" = "$before" ] || fail "Esc changed the store"

# --- without any store, Cancel by keyboard writes nothing ------------------
export XDG_CONFIG_HOME="$E2E_TMP/case3"
start_dialog
press space Tab Tab Tab Return   # untick, then to Cancel and press it
wait_exit "$DIALOG_PID" 10
[ ! -e "$(store)" ] || fail "Cancel created a store: $(cat "$(store)")"

# --- a failed save shows the error and keeps the dialog open ----------------
: >"$E2E_TMP/not-a-directory"
export XDG_CONFIG_HOME="$E2E_TMP/not-a-directory"
start_dialog
press Return
ERR=$(wait_window '^ScreenSaver$')
screenshot "$SHOTS/settings-save-error.png"
xdotool windowfocus --sync "$ERR"
press Return
kill -0 "$DIALOG_PID" 2>/dev/null || fail "the dialog closed after a failed save"
WIN=$(wait_window '^Settings$')
xdotool windowfocus --sync "$WIN"
press Escape
wait_exit "$DIALOG_PID" 10

# --- no display: a clear failure, no crash ----------------------------------
status=0
env -u DISPLAY "$DRIVER" 2>"$E2E_TMP/err" || status=$?
[ "$status" -eq 1 ] || fail "no display: status $status"
grep -q "no display" "$E2E_TMP/err" || fail "no display: $(cat "$E2E_TMP/err")"

echo "settings dialog e2e: ok (screenshots in $SHOTS)"
