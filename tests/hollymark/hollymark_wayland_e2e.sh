#!/usr/bin/env bash
# hollymark in a Wayland session, in a throwaway HOME with fake systemctl,
# swayidle and xscreensaver programs on PATH (systemctl records its
# arguments): the idle start's unit written, enabled and undone; the line
# for the compositor's configuration where the user manager does not answer
# or knows no Wayland session; a unit of the user's own left alone;
# --timeout; ~/.xscreensaver never touched. The written unit passes
# systemd-analyze verify where that exists.
# Usage: hollymark_wayland_e2e.sh HOLLYMARK_PROGRAM
set -euo pipefail
HOLLYMARK=$1
T=$(mktemp -d /tmp/snowmere-hm-wl-XXXXXX)
trap 'rm -rf "$T"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config"
mkdir -p "$HOME" "$T/bin"
# A saver whose path needs quoting in a shell and in a unit.
SAVERDIR="$T/saver dir's"
mkdir -p "$SAVERDIR"
# Started without arguments by hollymark itself: not recorded.
printf '#!/bin/sh\n[ $# -gt 0 ] && echo "$@" >>"$(dirname "$0")/ran"\n' >"$SAVERDIR/snowmere"
chmod +x "$SAVERDIR/snowmere"
export SNOWMERE_DIR="$SAVERDIR"
SAVER="$SAVERDIR/snowmere"
# systemctl: MANAGER=none (no user manager), bare (one without the
# session's environment) or full.
cat >"$T/bin/systemctl" <<'SH'
#!/bin/sh
echo "$*" >>"$FAKE_LOG"
[ "$MANAGER" = none ] && exit 1
if [ "$2" = show-environment ]; then
  echo "HOME=$HOME"
  [ "$MANAGER" = full ] && echo "WAYLAND_DISPLAY=wayland-1"
fi
exit 0
SH
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"$FAKE_SWAYIDLE_ARGS"\n' >"$T/bin/swayidle"
printf '#!/bin/sh\nexit 0\n' >"$T/bin/xscreensaver"
chmod +x "$T/bin/"*
export PATH="$T/bin:/usr/bin:/bin" FAKE_LOG="$T/systemctl.log" FAKE_SWAYIDLE_ARGS="$T/swayidle.args"
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE
UNIT="$XDG_CONFIG_HOME/systemd/user/snowmere-idle.service"
# The saver's path as a shell word, and that word in a unit (\ doubled).
QUOTED="'$T/saver dir'\\''s/snowmere'"
IN_UNIT="'$T/saver dir'\\\\''s/snowmere'"

run() {  # run VAR=VALUE... -- ARGS...: $status, $T/out, $T/err
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  : >"$FAKE_LOG"
  status=0
  env "${envs[@]}" "$HOLLYMARK" "$@" >"$T/out" 2>"$T/err" || status=$?
}

# --- with a user manager that knows the session: the unit, enabled, undone --
for session in WAYLAND_DISPLAY=wayland-1 XDG_SESSION_TYPE=wayland; do
  run MANAGER=full "$session" -- --timeout 120
  [ "$status" -eq 0 ] || fail "$session: status $status: $(cat "$T/err")"
  [ -f "$UNIT" ] || fail "$session: no unit written"
  grep -qxF "ExecStart=$T/bin/swayidle -w timeout 120 \"$IN_UNIT /s &\" resume \"$IN_UNIT --end-saver\"" "$UNIT" ||
    fail "$session: the unit's command: $(grep ExecStart "$UNIT")"
  grep -qx -- "--user enable --now snowmere-idle.service" "$FAKE_LOG" || fail "$session: not enabled: $(cat "$FAKE_LOG")"
  grep -qF "~/.config/systemd/user/snowmere-idle.service" "$T/out" && grep -qF "hollymark --undo" "$T/out" ||
    fail "$session: does not say what it did and how to undo it: $(cat "$T/out")"
  [ ! -e "$HOME/.xscreensaver" ] || fail "$session: ~/.xscreensaver written in a Wayland session"
  if command -v systemd-analyze >/dev/null; then
    mkdir -p "$T/run" && chmod 700 "$T/run"
    XDG_RUNTIME_DIR="$T/run" systemd-analyze --user verify --man=no "$UNIT" >"$T/verify" 2>&1 ||
      fail "systemd-analyze verify: $(cat "$T/verify")"
  fi
  run MANAGER=full "$session" -- --undo
  [ "$status" -eq 0 ] || fail "$session: --undo: status $status: $(cat "$T/err")"
  [ ! -e "$UNIT" ] || fail "$session: --undo left the unit"
  grep -qx -- "--user disable --now snowmere-idle.service" "$FAKE_LOG" || fail "--undo did not disable: $(cat "$FAKE_LOG")"
  grep -qF "disabled and removed" "$T/out" || fail "--undo does not say what it did: $(cat "$T/out")"
  run MANAGER=full "$session" -- --undo
  [ "$status" -eq 1 ] && grep -q "nothing to undo" "$T/err" || fail "a second --undo: status $status: $(cat "$T/err")"
done

# --- no user manager, or one without the session: the line, nothing written -
for manager in none bare; do
  run MANAGER=$manager WAYLAND_DISPLAY=wayland-1 --
  [ "$status" -eq 0 ] || fail "$manager: status $status: $(cat "$T/err")"
  [ ! -e "$UNIT" ] || fail "$manager: a unit was written"
  ! grep -q -- "enable" "$FAKE_LOG" || fail "$manager: enabled: $(cat "$FAKE_LOG")"
  line=$(sed -n 's/^  exec //p' "$T/out")
  [ -n "$line" ] || fail "$manager: no line for the compositor: $(cat "$T/out")"
  grep -qF "remove that line" "$T/out" || fail "$manager: no word on how to undo: $(cat "$T/out")"
  # As the compositor and swayidle run it: a shell runs the line, swayidle
  # runs each command in a shell. The saver gets /s, then --end-saver.
  rm -f "$SAVERDIR/ran"
  sh -c "$line"
  [ "$(sed -n 1,3p "$FAKE_SWAYIDLE_ARGS" | tr '\n' ' ')" = "-w timeout 300 " ] ||
    fail "$manager: swayidle's arguments: $(cat "$FAKE_SWAYIDLE_ARGS")"
  sh -c "$(sed -n 4p "$FAKE_SWAYIDLE_ARGS")"
  sh -c "$(sed -n 6p "$FAKE_SWAYIDLE_ARGS")"
  for _ in $(seq 50); do [ "$(cat "$SAVERDIR/ran" 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.1; done
  [ "$(sort "$SAVERDIR/ran" | tr '\n' ' ')" = "--end-saver /s " ] ||
    fail "$manager: the line ran the saver as: $(cat "$SAVERDIR/ran" 2>&1)"
done

# --- a unit of the user's own is left alone, by set-up and --undo ------------
mkdir -p "$(dirname "$UNIT")"
printf '[Service]\nExecStart=/bin/true\n' >"$UNIT"
run MANAGER=full WAYLAND_DISPLAY=wayland-1 --
[ "$status" -eq 1 ] && grep -q "not written by hollymark" "$T/err" || fail "a foreign unit: status $status: $(cat "$T/err")"
run MANAGER=full WAYLAND_DISPLAY=wayland-1 -- --undo
[ "$status" -eq 1 ] && [ "$(cat "$UNIT")" = "$(printf '[Service]\nExecStart=/bin/true')" ] ||
  fail "--undo touched a foreign unit: status $status"
rm "$UNIT"

# --- --timeout: whole seconds from 1 to a day, in a Wayland session only -----
for args in "--timeout 0" "--timeout 86401" "--timeout abc" "--timeout" "--timeout=-5" "--timeout 60 now"; do
  # shellcheck disable=SC2086
  run MANAGER=full WAYLAND_DISPLAY=wayland-1 -- $args
  [ "$status" -eq 2 ] && [ "$(wc -l <"$T/err")" -eq 1 ] && [ ! -e "$UNIT" ] ||
    fail "hollymark $args: status $status: $(cat "$T/err")"
done
run MANAGER=full -- --timeout 60
[ "$status" -eq 2 ] && grep -q "Wayland session" "$T/err" || fail "--timeout on X11: status $status: $(cat "$T/err")"
run MANAGER=full WAYLAND_DISPLAY=wayland-1 -- --timeout=45
[ "$status" -eq 0 ] && grep -q "timeout 45 " "$UNIT" || fail "--timeout=45: status $status: $(cat "$T/err")"

# --- no swayidle: said, nothing written --------------------------------------
rm "$UNIT"
mkdir "$T/bare"
ln -s "$T/bin/systemctl" "$T/bare/systemctl"
run MANAGER=full WAYLAND_DISPLAY=wayland-1 PATH="$T/bare" --
[ "$status" -eq 1 ] && grep -q "swayidle" "$T/err" && [ ! -e "$UNIT" ] || fail "no swayidle: status $status: $(cat "$T/err")"
echo passed
