#!/usr/bin/env bash
# End-to-end checks of the Windows programs under Wine, on the display and in
# the Wine prefix that scripts/wine-test.sh set up (DISPLAY, WINEPREFIX).
# Usage: wine_e2e.sh CASE SAVER HOLLYMARK HOST [TOOL]
#   CASE: saver | preview | config-ok | config-cancel | hollymark | hollymark-missing
#         interactive | saver-click | dialog-error (SAVER is then the dialog driver)
#         saver-title | saver-deactivate | preview-stalled | hollymark-policy
#         resources (SNOWMERE_VERSION: the version the files must carry)
#         config-owner
#         pace | preview-minimised | keep-awake
#         battery | battery-unplugged (need a mount namespace: unshare -m;
#         status 77 without)
#         monitors (SAVER is then monitor_probe)
#         dialog-dpi (SAVER is then dialog_dpi_check)
#   TOOL: e2e_tool (another program's window, screen saver state, resources)
set -uo pipefail
case_=$1 saver=$2 hollymark=$3 host=$4 tool=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/xvfb_server.sh"
. "$here/../lib/wine_desktop.sh" || exit 1
. "$here/../lib/wine_reg.sh"
: "${WINEPREFIX:?run through scripts/wine-test.sh}" "${DISPLAY:?no display}"
export WINEDEBUG=-all
tmp=$(mktemp -d)
pids=()
undo=  # a command that undoes a case's change to the shared prefix
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$undo" ] && eval "$undo"
  xvfb_stop
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Wine now and then fails to start a program at all on a loaded machine: a
# non-zero status within a second and nothing on either stream (see
# scripts/wine-run). The script's own runs of a Wine program to its end are
# tried again then, up to three times, each retry noted in the test's log
# (descriptor 7, whatever the caller did with the streams); the program's
# streams are handed on once it has ended. (Programs started through timeout
# or unshare run Wine itself.) Wine's own programs are started by their path
# (wine_program, tests/lib/wine_reg.sh).
exec 7>&1
wine() {
  local f rc try
  [ $# -eq 0 ] || set -- "$(wine_program "$1")" "${@:2}"
  f=$(mktemp -d "$tmp/wine.XXXXXX") || return 125
  for try in 1 2 3; do
    command wine "$@" >"$f/out" 2>"$f/err"
    rc=$?
    if [ "$rc" -eq 0 ] || [ -s "$f/out" ] || [ -s "$f/err" ] || [ "$try" -eq 3 ]; then break; fi
    echo "note: Wine did not start $* (status $rc, no output); starting it again" >&7
    sleep 1
  done
  cat "$f/out"
  cat "$f/err" >&2
  rm -rf "$f"
  return "$rc"
}
windir="$WINEPREFIX/drive_c/windows"

# The time limit of a program the script starts and ends itself: only for a
# stray never to outlive the test (ctest's TIMEOUT is 180 s). A loaded
# machine takes tens of seconds to start the saver and show its window.
life=150
# Starts a program under Wine in the background, with a time limit; its
# output in ${outs[PID]}. Through `e2e_tool run` where there is the tool: the
# status wait_exit gives is then the one Windows has for the program, which a
# loaded machine can lose (Wine kills a process whose Unix side is slow to go
# after it ended with SIGKILL: status 137).
declare -A outs
starts=0
start() {
  local out="$tmp/out.$((++starts))"
  if [ -f "$tool" ]; then
    timeout -k 5 "$1" wine "$tool" run "${@:2}" >"$out" 2>&1 &
  else
    timeout -k 5 "$1" wine "${@:2}" >"$out" 2>&1 &
  fi
  pids+=($!)
  outs[$!]=$out
}
# Waits up to $2 seconds for a window whose name matches $1; prints its id.
wait_window() {
  local i
  for i in $(seq $(($2 * 4))); do
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.25
  done
  return 1
}
# Waits up to $2 seconds for process $1 to end; its exit status in $rc (the
# program's own, as `e2e_tool run` wrote it, for one start() ran through it).
wait_exit() {
  local i code
  for i in $(seq $(($2 * 4))); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      rc=$?
      code=$(sed -n 's/^exit=\([0-9]*\)\r*$/\1/p' "${outs[$1]:-/dev/null}" | tail -1)
      if [ -n "$code" ] && [ "$code" != "$rc" ]; then
        echo "note: status $rc of process $1 under Wine; the program's own exit code was $code"
        rc=$code
      fi
      return 0
    fi
    sleep 0.25
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
# Starts the preview host for $1 seconds; its window's handle in $hwnd.
preview_start() {
  timeout -k 5 "$1" wine "$host" "$1" >"$tmp/hwnd" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 240); do [ -s "$tmp/hwnd" ] && break; sleep 0.25; done
  hwnd=$(head -1 "$tmp/hwnd" | tr -dc '0-9')
  [ -n "$hwnd" ] || fail "the host window did not start"
}
shot() { import -window root -depth 8 "ppm:$tmp/shot.ppm" && python3 "$here/probe.py" "$tmp/shot.ppm" "$@"; }
keep_shot() { [ -n "${SNOWMERE_SHOTS:-}" ] && mkdir -p "$SNOWMERE_SHOTS" && import -window root "$SNOWMERE_SHOTS/$1.png"; }
# A probe's numbers as shell variables.
counts() { eval "$(shot "$@" | tr ' ' '\n')"; }

case "$case_" in
  saver)
    start "$life" "$saver" /s
    p=${pids[-1]}
    w=$(wait_window '^FPS: ' 90) || fail "no statistics line in any window title"
    title=$(xdotool getwindowname "$w")
    echo "title: $title"
    [[ "$title" == *"мс/юнит   Draw: "*"%   Calc: "*"%" ]] || fail "statistics line reads wrong: $title"
    # Snow and coloured bodies on black, the clock in the top-left corner.
    ok=
    for _ in 1 2 3 4 5; do
      counts 0 0 1024 768 0 0 360 110
      echo "scene: total=$total black=$black snow=$snow colour=$colour"
      if [ $((black * 10)) -gt $((total * 7)) ] && [ "$snow" -ge 20 ] && [ "$colour" -ge 50 ]; then ok=1; break; fi
      sleep 1
    done
    keep_shot saver
    [ -n "$ok" ] || fail "no snow and coloured bodies on black"
    # A frame grabbed while the screen is being updated can miss the clock,
    # and a loaded machine showed frames without it for over 5 s: look again
    # for up to 30 s before calling it missing.
    for _ in $(seq 30); do
      counts 0 0 360 110
      echo "clock corner: colour=$colour"
      [ "$colour" -ge 20 ] && break
      sleep 1
    done
    [ "$colour" -ge 20 ] || fail "no clock text"
    # Small moves and the space bar keep it running; another key closes it.
    xdotool mousemove_relative 3 3; sleep 0.5
    xdotool key space; sleep 1
    alive "$p" || fail "closed on a small move or the space bar"
    xdotool key a
    wait_exit "$p" 30 || fail "still running after a key"
    [ "$rc" -eq 0 ] || fail "exit status $rc"
    ;;

  saver-click)
    start "$life" "$saver" /S
    p=${pids[-1]}
    wait_window '^FPS: ' 90 >/dev/null || fail "no saver window"
    xdotool click 1
    wait_exit "$p" 30 || fail "still running after a click"
    ;;

  interactive)
    # No arguments: the mouse and keys steer; only Escape closes. A screen
    # saver start meanwhile finds the interactive instance and ends at once.
    start "$life" "$saver"
    p=${pids[-1]}
    wait_window '^FPS: ' 90 >/dev/null || fail "no window"
    xdotool mousemove_relative -- -60 0; sleep 0.3
    xdotool click 1; sleep 0.3
    xdotool key space Return Left F1; sleep 0.5
    alive "$p" || fail "interactive mode closed on a move, a click or a key"
    timeout -k 5 90 wine "$saver" /s >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 0 ] || fail "screen saver start beside an interactive one: status $rc"
    [ "$(xdotool search --name '^FPS: ' | wc -l)" -eq 1 ] || fail "a second saver window"
    xdotool key Escape
    wait_exit "$p" 30 || fail "Escape did not close the interactive mode"
    ;;

  preview)
    timeout -k 5 "$life" wine "$host" 10 >"$tmp/hwnd" 2>/dev/null &
    hp=$!; pids+=($hp)
    for _ in $(seq 240); do [ -s "$tmp/hwnd" ] && break; sleep 0.25; done
    hwnd=$(head -1 "$tmp/hwnd" | tr -dc '0-9')
    [ -n "$hwnd" ] || fail "the host window did not start"
    echo "host window $hwnd"
    start "$life" "$saver" /p "$hwnd"
    p=${pids[-1]}
    sleep 5
    alive "$p" || fail "the preview ended while its window is there"
    counts 40 40 240 180
    echo "host area: total=$total black=$black snow=$snow colour=$colour"
    keep_shot preview
    wait_exit "$hp" 40 || fail "host did not end"
    # The saver draws through a child window of its own in the host's client
    # area. (Wine shows no GL picture in a child whose parent belongs to
    # another process, so the picture itself is not probed here.)
    grep -q '^children=1' "$tmp/hwnd" || fail "no drawing window in the host: $(tail -1 "$tmp/hwnd")"
    wait_exit "$p" 30 || fail "the preview keeps running after its window went"
    [ "$rc" -eq 0 ] || fail "exit status $rc"
    ;;

  pace)
    # Frames follow the display's refresh, never faster, even where drawing
    # is cheap (a preview's small window): no statistics line over the rate.
    freq=$(wine "$tool" display 2>/dev/null | tr -d '\r' | sed -n 's/^frequency=//p')
    [ -n "$freq" ] || fail "no display mode"
    rate=$freq; [ "$rate" -le 1 ] && rate=60
    preview_start "$life"
    start "$life" "$saver" /p "$hwnd"
    wine "$tool" frames 12 2>/dev/null | tr -d '\r' >"$tmp/frames"
    # The first lines come while the world is made and the first frames drawn.
    sed -n 's/^[0-9]* FPS: \([0-9.]*\) .*/\1/p' "$tmp/frames" | tail -n +3 >"$tmp/fps"
    echo "refresh $rate Hz (reported $freq); fps: $(tr '\n' ' ' <"$tmp/fps")"
    [ "$(wc -l <"$tmp/fps")" -ge 8 ] || fail "too few statistics lines"
    # A line counts the frames of half a second or more: paced, a late tick
    # and the one pending after it are at most two more than the rate allows,
    # so 4 fps over it at most.
    awk -v r="$rate" '$1 > r + 4 { bad = 1 } END { exit bad }' "$tmp/fps" || fail "frames faster than $rate Hz"
    ;;

  battery | battery-unplugged)
    # On battery power frames come at half the refresh rate. Wine reads the
    # power supply from sysfs: the saver runs in a mount namespace of its
    # own where a battery discharges and the mains are off.
    ps="$tmp/power_supply"
    mkdir -p "$ps/AC" "$ps/BAT0"
    echo Mains >"$ps/AC/type"; echo 0 >"$ps/AC/online"
    echo Battery >"$ps/BAT0/type"; echo 1 >"$ps/BAT0/present"
    echo Discharging >"$ps/BAT0/status"; echo 50 >"$ps/BAT0/capacity"
    on_battery() { unshare -m --propagation private sh -c 'mount --bind "$0" /sys/class/power_supply && exec "$@"' "$ps" "$@"; }
    line=$(on_battery wine "$tool" display 2>/dev/null | tr -d '\r')
    [ -n "$line" ] || { echo "SKIP: no mount namespace for a battery"; exit 77; }
    grep -qx 'ac-line=0' <<<"$line" || fail "Wine does not report the battery: $line"
    freq=$(sed -n 's/^frequency=//p' <<<"$line")
    rate=$freq; [ "$rate" -le 1 ] && rate=60
    # Started on battery (battery), or started on mains and unplugged after
    # 4 s (battery-unplugged; the power status is read once a second). Two
    # cases, not one: each watches the frames for 14 s, and on two desktops
    # they run side by side.
    how=battery; [ "$case_" = battery-unplugged ] && how=unplugged
    [ "$how" = unplugged ] && echo 1 >"$ps/AC/online"
    preview_start "$life"
    on_battery timeout -k 5 "$life" wine "$saver" /p "$hwnd" >/dev/null 2>&1 &
    sp=$!; pids+=($sp)
    [ "$how" = unplugged ] && (sleep 4; echo 0 >"$ps/AC/online") &
    wine "$tool" frames 14 2>/dev/null | tr -d '\r' >"$tmp/frames"
    # The first seconds: the start, and the mains for the unplugged one.
    awk '$2 == "FPS:" && $1 > 6000 { print $3 }' "$tmp/frames" >"$tmp/fps"
    echo "$how, refresh $rate Hz; fps: $(tr '\n' ' ' <"$tmp/fps")"
    [ "$(wc -l <"$tmp/fps")" -ge 6 ] || fail "$how: too few statistics lines"
    awk -v r="$rate" '$1 > r / 2 + 4 { bad = 1 } END { exit bad }' "$tmp/fps" ||
      fail "$how: frames faster than half of $rate Hz"
    # Shown only where the machine draws faster than that on mains.
    if [ "$how" = unplugged ] &&
      ! awk -v r="$rate" '$2 == "FPS:" && $1 > 2000 && $1 < 4000 && $3 > r / 2 + 4 { f = 1 } END { exit !f }' \
        "$tmp/frames"; then
      echo "note: no faster frames on mains before the unplugging here"
    fi
    kill "$sp" 2>/dev/null; wait "$sp" 2>/dev/null
    ;;

  preview-minimised)
    # The display settings' window minimised: the preview draws nothing
    # (its statistics line stands still) until it is restored.
    preview_start "$life"
    start "$life" "$saver" /p "$hwnd"
    p=${pids[-1]}
    wine "$tool" frames 16 "$hwnd" 5 6 2>/dev/null | tr -d '\r' >"$tmp/frames"
    cat "$tmp/frames"
    at=$(awk '$2 == "minimised" { print $1 }' "$tmp/frames")
    back=$(awk '$2 == "restored" { print $1 }' "$tmp/frames")
    [ -n "$at" ] && [ -n "$back" ] || fail "the host was not minimised and restored"
    # Watched once a second: allow two for the pause to begin.
    awk -v a="$at" '$2 == "FPS:" && $1 < a { n++ } END { exit n < 2 }' "$tmp/frames" ||
      fail "no frames before the host was minimised"
    awk -v a=$((at + 2000)) -v b="$back" '$2 == "FPS:" && $1 > a && $1 < b { bad = 1 } END { exit bad }' \
      "$tmp/frames" || fail "frames drawn while the host was minimised"
    awk -v b="$back" '$2 == "FPS:" && $1 > b { n++ } END { exit n < 2 }' "$tmp/frames" ||
      fail "no frames after the host was restored"
    alive "$p" || fail "the preview ended"
    ;;

  keep-awake)
    # The saver never holds the display or the system on.
    ! grep -aq SetThreadExecutionState "$saver" || fail "the saver imports SetThreadExecutionState"
    ;;

  saver-title)
    # Only a window of our own class titled "Snowmere" is a running instance:
    # a folder window of that name does not keep the screen saver away.
    timeout -k 5 "$life" wine "$tool" window CabinetWClass Snowmere 120 >"$tmp/other" 2>&1 &
    pids+=($!)
    for _ in $(seq 240); do grep -q ready "$tmp/other" && break; sleep 0.25; done
    start "$life" "$saver" /s
    p=${pids[-1]}
    wait_window '^FPS: ' 90 >/dev/null || fail "a foreign window titled Snowmere stopped the screen saver"
    xdotool key a
    wait_exit "$p" 30 || fail "still running after a key"
    timeout -k 5 "$life" wine "$tool" window TSnowmereApplication Snowmere 120 >"$tmp/ours" 2>&1 &
    pids+=($!)
    for _ in $(seq 240); do grep -q ready "$tmp/ours" && break; sleep 0.25; done
    timeout -k 5 90 wine "$saver" /s >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 0 ] || fail "beside a window of ours titled Snowmere the screen saver ran on (status $rc)"
    ;;

  saver-deactivate)
    # Another program taking the foreground ends the screen saver, not the
    # interactive mode.
    for mode in /s interactive; do
      if [ "$mode" = /s ]; then start "$life" "$saver" /s; else start "$life" "$saver"; fi
      p=${pids[-1]}
      wait_window '^FPS: ' 90 >/dev/null || fail "$mode: no saver window"
      sleep 0.5
      alive "$p" || fail "$mode: ended by itself"
      rm -f "$tmp/other"
      timeout -k 5 "$life" wine "$tool" window Other "Another program" 60 foreground >"$tmp/other" 2>&1 &
      tp=$!; pids+=($tp)
      for _ in $(seq 240); do grep -q ready "$tmp/other" && break; sleep 0.25; done
      if [ "$mode" = /s ]; then
        wait_exit "$p" 30 || fail "/s stays on top of the program in the foreground"
        [ "$rc" -eq 0 ] || fail "exit status $rc"
      else
        sleep 2
        alive "$p" || fail "the interactive mode closed when another program took the foreground"
        kill "$p"; wait "$p" 2>/dev/null
      fi
      kill "$tp" 2>/dev/null; wait "$tp" 2>/dev/null
    done
    ;;

  preview-stalled)
    # The host hides or destroys its window and then handles no message for
    # a long while: the preview ends all the same, at its next frame.
    for how in hide destroy; do
      rm -f "$tmp/hwnd"
      timeout -k 5 "$life" wine "$host" 4 "$how" 40 >"$tmp/hwnd" 2>/dev/null &
      hp=$!; pids+=($hp)
      for _ in $(seq 240); do [ -s "$tmp/hwnd" ] && break; sleep 0.25; done
      hwnd=$(head -1 "$tmp/hwnd" | tr -dc '0-9')
      [ -n "$hwnd" ] || fail "the host window did not start"
      start "$life" "$saver" /p "$hwnd"
      p=${pids[-1]}
      for _ in $(seq 360); do grep -q '^gone' "$tmp/hwnd" && break; sleep 0.25; done
      # (Its drawing window was still there when the host went.)
      grep -q '^children=1' "$tmp/hwnd" ||
        fail "$how: no drawing window in the host (host: $(tr '\n' ' ' <"$tmp/hwnd"); saver: $(cat "${outs[$p]}"))"
      # (A stalled host answers after 40 s; the saver's end can take seconds
      # on a loaded machine.)
      wait_exit "$p" 15 || fail "$how: the preview runs on after its window went, its host not answering"
      [ "$rc" -eq 0 ] || fail "$how: exit status $rc"
      echo "$how: ended"
      kill "$hp" 2>/dev/null; wait "$hp" 2>/dev/null
    done
    ;;

  resources)
    # Icon and version of both programs, as Windows reads them from the files.
    for f in "$saver" "$hollymark"; do
      wine "$tool" resources "$f" 2>/dev/null | tr -d '\r' >"$tmp/res"
      echo "== $(basename "$f")"; cat "$tmp/res"
      grep -qx 'ProductName=Snowmere' "$tmp/res" || fail "$f: product name"
      grep -qx "FileVersion=$SNOWMERE_VERSION" "$tmp/res" || fail "$f: file version is not $SNOWMERE_VERSION"
      grep -qx "ProductVersion=$SNOWMERE_VERSION" "$tmp/res" || fail "$f: product version"
      grep -q "^fixed=${SNOWMERE_VERSION//./\\.}\(\.\|$\)" "$tmp/res" || fail "$f: numeric version"
      grep -q '^FileDescription=.' "$tmp/res" || fail "$f: no description"
      grep -qx 'icon-sizes=16,24,32,48,256' "$tmp/res" || fail "$f: icon sizes"
      grep -qx 'extracted=1 large=32x32' "$tmp/res" || fail "$f: the shell finds no icon"
    done
    grep -qx 'FileDescription=Snowmere screen saver' <(wine "$tool" resources "$saver" 2>/dev/null | tr -d '\r') ||
      fail "the screen saver's description"
    # Publisher and copyright on every file we ship, the setup included; the
    # programs' manifests carry the project's version and the systems they
    # were made for.
    files=("$saver" "$hollymark")
    [ -n "${SNOWMERE_SETUP:-}" ] && [ -f "$SNOWMERE_SETUP" ] && files+=("$SNOWMERE_SETUP")
    for f in "${files[@]}"; do
      wine "$tool" resources "$f" 2>/dev/null | tr -d '\r' >"$tmp/res"
      grep -qx 'CompanyName=The Snowmere authors' "$tmp/res" || fail "$f: no CompanyName"
      grep -qx 'LegalCopyright=Copyright (c) 2026 the Snowmere authors' "$tmp/res" || fail "$f: no LegalCopyright"
      grep -q "^ProductVersion=$SNOWMERE_VERSION" "$tmp/res" || fail "$f: product version"
    done
    v4=$SNOWMERE_VERSION; while [ "$(tr -cd . <<<"$v4" | wc -c)" -lt 3 ]; do v4=$v4.0; done
    for f in "$saver" "$hollymark"; do
      grep -aq "name=\"Snowmere\" version=\"$v4\"" "$f" || fail "$f: the manifest's version is not $v4"
      [ "$(grep -ao 'supportedOS Id=' "$f" | wc -l)" -ge 4 ] || fail "$f: the manifest names no supported systems"
    done
    ;;

  config-ok | config-cancel)
    key='HKCU\Software\Quillbrook\Rimefield'
    # The settings go again at the end: a later case on this desktop expects
    # the defaults (the saver case, the clock).
    undo="wine reg delete 'HKCU\\Software\\Quillbrook' /f >/dev/null 2>&1"
    wine reg delete 'HKCU\Software\Quillbrook' /f >/dev/null 2>&1
    if [ "$case_" = config-cancel ]; then
      wine reg add "$key" /v ShowTrail /t REG_DWORD /d 1 /f >/dev/null
      wine reg add "$key" /v ShowTime /t REG_DWORD /d 1 /f >/dev/null
    fi
    start "$life" "$saver" /c
    p=${pids[-1]}
    w=$(wait_window '^Settings$' 90) || fail "no settings dialog"
    sleep 0.5
    keep_shot "$case_"
    # "Show time" has the focus: untick it, then Enter (OK) or Esc (Cancel).
    xdotool key space; sleep 0.3
    if [ "$case_" = config-ok ]; then xdotool key Return; else xdotool key Escape; fi
    wait_exit "$p" 30 || fail "the dialog did not close"
    [ "$rc" -eq 0 ] || fail "exit status $rc"
    trail=$(regval "$key" ShowTrail) time=$(regval "$key" ShowTime)
    echo "ShowTrail=$trail ShowTime=$time"
    if [ "$case_" = config-ok ]; then
      [ "$trail" = 0x1 ] && [ "$time" = 0x0 ] || fail "OK did not store the settings"
    else
      [ "$trail" = 0x1 ] && [ "$time" = 0x1 ] || fail "Cancel changed the settings"
    fi
    ;;

  config-owner)
    # /c:HWND as the display settings pass it: a modal dialog of that window.
    win_saver=$(winepath -w "$saver" 2>/dev/null | tr -d '\r')
    timeout -k 5 90 wine "$tool" settings-host "$win_saver" >"$tmp/host.out" 2>&1
    rc=$?
    tr -d '\r' <"$tmp/host.out"
    [ "$rc" -eq 0 ] || fail "the dialog is not modal to the caller's window (status $rc)"
    ;;

  hollymark)
    cp "$saver" "$windir/Snowmere.scr"
    wine reg add 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /t REG_SZ /d old /f >/dev/null
    wine "$tool" screensaver-active-set 0 || fail "could not switch the screen saver off"
    [ "$(wine "$tool" screensaver-active | tr -d '\r')" = 0 ] || fail "the screen saver is still on"
    timeout -k 5 90 wine "$hollymark" >"$tmp/h.out" 2>&1
    rc=$?
    [ "$rc" -eq 0 ] || fail "hollymark exit status $rc"
    v=$(regval 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)
    echo "SCRNSAVE.EXE: $v"
    [ "$v" = 'C:\windows\Snowmere.scr' ] || fail "SCRNSAVE.EXE is not the saver's path"
    [ "$(wine "$tool" screensaver-active | tr -d '\r')" = 1 ] || fail "hollymark left the screen saver off"
    # Started by its bare path: the interactive mode, shown.
    w=$(wait_window '^FPS: ' 90) || fail "the saver did not start"
    xdotool key Escape
    for _ in $(seq 40); do xdotool search --name '^FPS: ' >/dev/null 2>&1 || break; sleep 0.25; done
    ! xdotool search --name '^FPS: ' >/dev/null 2>&1 || fail "the started saver did not close on Escape"
    rm -f "$windir/Snowmere.scr"
    ;;

  hollymark-missing)
    rm -f "$windir/Snowmere.scr"
    wine reg add 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /t REG_SZ /d old /f >/dev/null
    start "$life" "$hollymark"
    p=${pids[-1]}
    w=$(wait_window '^Snowmere$' 90) || fail "no message box"
    keep_shot hollymark-missing
    # Both places it looks: the Windows directory, then its own folder.
    text=$(wine "$tool" texts Snowmere 2>/dev/null | tr -d '\r')
    echo "message: $text"
    own=$(winepath -w "$(dirname "$hollymark")" 2>/dev/null | tr -d '\r')
    [[ "$text" == *'"C:\windows\Snowmere.scr", nor "'"$own"'\Snowmere.scr" not located'* ]] ||
      fail "the message does not name both paths tried"
    xdotool key Return
    wait_exit "$p" 30 || fail "hollymark did not end after the message box"
    v=$(regval 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)
    [ "$v" = old ] || fail "SCRNSAVE.EXE changed to '$v'"
    ! xdotool search --name '^FPS: ' >/dev/null 2>&1 || fail "a saver was started"
    ;;

  hollymark-policy)
    # A group policy imposes another screen saver: a message instead of a
    # choice that Windows would ignore; nothing is written or started.
    cp "$saver" "$windir/Snowmere.scr"
    policy='HKCU\Software\Policies\Microsoft\Windows\Control Panel\Desktop'
    undo="wine reg delete 'HKCU\\Software\\Policies\\Microsoft\\Windows\\Control Panel' /f >/dev/null 2>&1"
    wine reg add "$policy" /v SCRNSAVE.EXE /t REG_SZ /d 'C:\windows\system32\scrnsave.scr' /f >/dev/null
    wine reg add 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /t REG_SZ /d old /f >/dev/null
    start "$life" "$hollymark"
    p=${pids[-1]}
    w=$(wait_window '^Snowmere$' 90) || fail "no message box"
    keep_shot hollymark-policy
    xdotool key Return
    wait_exit "$p" 30 || fail "hollymark did not end after the message box"
    [ "$rc" -ne 0 ] || fail "hollymark reported success"
    v=$(regval 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)
    [ "$v" = old ] || fail "SCRNSAVE.EXE changed to '$v'"
    ! xdotool search --name '^FPS: ' >/dev/null 2>&1 || fail "a saver was started"
    # A policy switching the screen saver off: the same refusal.
    wine reg delete "$policy" /v SCRNSAVE.EXE /f >/dev/null
    wine reg add "$policy" /v ScreenSaveActive /t REG_SZ /d 0 /f >/dev/null
    wine "$tool" screensaver-active-set 0 >/dev/null
    start "$life" "$hollymark"
    p=${pids[-1]}
    w=$(wait_window '^Snowmere$' 90) || fail "no message box for ScreenSaveActive=0"
    text=$(wine "$tool" texts Snowmere 2>/dev/null | tr -d '\r')
    echo "message: $text"
    [[ "$text" == *"switches the screen saver off"* ]] || fail "the message does not name the policy"
    xdotool key Return
    wait_exit "$p" 30 || fail "hollymark did not end after the message box"
    [ "$rc" -eq 1 ] || fail "hollymark exit status $rc under ScreenSaveActive=0"
    [ "$(regval 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" = old ] || fail "SCRNSAVE.EXE changed under ScreenSaveActive=0"
    [ "$(wine "$tool" screensaver-active | tr -d '\r')" = 0 ] || fail "the screen saver was switched on against the policy"
    ! xdotool search --name '^FPS: ' >/dev/null 2>&1 || fail "a saver was started"
    wine reg delete "$policy" /v ScreenSaveActive /f >/dev/null
    # The policy naming our own saver is no obstacle.
    wine reg add "$policy" /v SCRNSAVE.EXE /t REG_SZ /d 'c:\WINDOWS\snowmere.scr' /f >/dev/null
    timeout -k 5 90 wine "$hollymark" >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 0 ] || fail "a policy naming Snowmere itself stopped hollymark (status $rc)"
    [ "$(regval 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" = 'C:\windows\Snowmere.scr' ] ||
      fail "SCRNSAVE.EXE not written"
    w=$(wait_window '^FPS: ' 90) || fail "the saver did not start"
    sp=$(xdotool getwindowpid "$w") && kill "$sp"
    rm -f "$windir/Snowmere.scr"
    ;;

  monitors)
    # Two monitors as Wine reports them. Wine takes them from XRandR CRTCs
    # (Xvfb has one) or else from Xinerama heads, so a display of our own
    # without RandR and with two heads of different sizes (Xvfb puts both at
    # the origin). Its prefix is our own too: Wine's desktop process keeps
    # the monitors of the display it started on. It shares drive C.
    xvfb_start -extension RANDR +xinerama -screen 0 1024x768x24 -screen 1 640x480x24 || fail "no display"
    own="$tmp/prefix"
    mkdir -p "$own/dosdevices"
    cp "$WINEPREFIX"/*.reg "$own/"
    cp "$WINEPREFIX/.update-timestamp" "$own/" 2>/dev/null
    ln -s "$WINEPREFIX/drive_c" "$own/drive_c"
    ln -s ../drive_c "$own/dosdevices/c:"
    export WINEPREFIX="$own"
    undo="WINEPREFIX='$own' timeout 20 wineserver -k"
    heads=$(xdpyinfo -ext XINERAMA | awk '/head #/ { split($3, s, "x"); print $5 "," s[1] "," s[2] }')
    [ "$(echo "$heads" | wc -l)" -eq 2 ] || fail "the display has no two heads: $heads"
    for dpi in 96 144; do
      timeout 60 wine "$(wine_sys reg)" add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f \
        >/dev/null 2>&1
      timeout -k 5 60 wine "$saver" 2>/dev/null | tr -d '\r' >"$tmp/probe"
      echo "== LogPixels $dpi"; cat "$tmp/probe"
      scale=$(awk -v d=$dpi 'BEGIN { print d / 96 }')
      expected=$(echo "$heads" | awk -v s="$scale" '{ print "monitor=" $0 " primary=" (NR == 1) " scale=" s }')
      [ "$(grep '^monitor=' "$tmp/probe")" = "$expected" ] || fail "monitors are not the display's heads: $expected"
      grep -qx 'window=0,0,1024,768' "$tmp/probe" || fail "the form does not cover both monitors"
      grep -qx 'size=1024,768' "$tmp/probe" || fail "the form's size was not reported"
    done
    WINEPREFIX="$own" timeout 20 wineserver -k
    undo=
    ;;

  dialog-dpi)
    # The settings dialog at 96, 120, 144 and 192 dpi (Wine's LogPixels, which
    # a program reads when it starts), then at 96 dpi told that its monitor
    # went to 192 dpi. The checker reports each control and its verdict.
    desk='HKCU\Control Panel\Desktop'
    old=$(regval "$desk" LogPixels)
    if [ -n "$old" ]; then
      undo="wine reg add '$desk' /v LogPixels /t REG_DWORD /d $((old)) /f >/dev/null 2>&1"
    else
      undo="wine reg delete '$desk' /v LogPixels /f >/dev/null 2>&1"
    fi
    for run in 96 120 144 192 96:192; do
      dpi=${run%%:*} change=${run#*:}
      [ "$change" = "$run" ] && change=
      wine reg add "$desk" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
      rm -f "$tmp/check"
      timeout -k 5 60 wine "$saver" $change >"$tmp/check" 2>&1 &
      p=$!; pids+=($p)
      for _ in $(seq 120); do grep -q '^ready' "$tmp/check" && break; alive "$p" || break; sleep 0.25; done
      echo "== LogPixels $dpi${change:+, then WM_DPICHANGED to $change}"
      tr -d '\r' <"$tmp/check"
      grep -q '^ready' "$tmp/check" || fail "the dialog at $run dpi was not checked"
      keep_shot "dialog-dpi-${run/:/-to-}"
      w=$(wait_window '^Settings$' 10) || fail "no dialog at $run dpi"
      xdotool windowfocus --sync "$w" key Escape
      wait_exit "$p" 30 || fail "Esc did not close the dialog at $run dpi"
      [ "$rc" -eq 0 ] || fail "the dialog at $run dpi: $(grep FAIL "$tmp/check" | tr -d '\r' | tr '\n' ' ')"
    done
    ;;

  dialog-error)
    # A failing OK handler: an error box, and the dialog stays open.
    start "$life" "$saver"
    p=${pids[-1]}
    wait_window '^Settings$' 90 >/dev/null || fail "no dialog"
    sleep 0.5
    xdotool key Return
    wait_window '^ScreenSaver$' 10 >/dev/null || fail "no error box"
    keep_shot dialog-error
    xdotool key Return
    sleep 0.5
    alive "$p" || fail "the dialog closed after the failure"
    w=$(wait_window '^Settings$' 5) || fail "the dialog is gone"
    # The focus back on the dialog first, as the closed box can leave it late.
    xdotool windowfocus --sync "$w" key Escape
    wait_exit "$p" 30 || fail "Esc did not close the dialog"
    [ "$rc" -eq 3 ] || fail "driver status $rc (3: failed once, then cancelled)"
    ;;

  *)
    echo "unknown case $case_" >&2
    exit 2
    ;;
esac
echo "PASS: $case_"
