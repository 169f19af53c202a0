# Shell functions the installer tests share: the Wine environment and its
# registry, read through Wine's own tools; the installed saver at work.
# Sourced, not run.
# The Windows folders an installer writes to, asked of Wine in one start of
# its cmd: windir, local_app, program_data, app, and from them local_dir (a
# per-user install), machine_menu and user_menu (the Start menus'
# Programs). Wine now and then fails to start a program at all (no output),
# so a missing answer is asked again. Status 1 when Wine gives no answer for
# one of the four.
wine_folders() {
  local v
  for _ in 1 2 3; do
    mapfile -t v < <(wine cmd /c 'echo %WINDIR%&echo %LOCALAPPDATA%&echo %ProgramData%&echo %APPDATA%' 2>/dev/null |
                     tr -d '\r')
    windir=${v[0]:-} local_app=${v[1]:-} program_data=${v[2]:-} app=${v[3]:-}
    [ -n "$windir" ] && [ -n "$local_app" ] && [ -n "$program_data" ] && [ -n "$app" ] &&
      [[ "$windir$local_app$program_data$app" != *%* ]] && break
    windir= local_app= program_data= app=
    sleep 1
  done
  [ -n "$windir" ] || return 1
  local_dir="$local_app\\Programs\\Snowmere"
  machine_menu="$program_data\\Microsoft\\Windows\\Start Menu\\Programs"
  user_menu="$app\\Microsoft\\Windows\\Start Menu\\Programs"
}
# A Windows path's Unix path. winepath always answers for a path on a
# drive; an empty answer is Wine failing to start it, so it is asked again.
# Every start of a Wine program costs about half a second: unix_ahead asks
# for many paths in one start, and unix gives those from then on without
# asking again (unix_ahead runs in the test's own shell, as a $(unix ...)
# subshell keeps nothing).
declare -A unix_known=()
unix_ahead() {
  local out i args=("$@")
  for _ in 1 2 3; do
    mapfile -t out < <(winepath -u "$@" 2>/dev/null | tr -d '\r')
    [ ${#out[@]} -eq $# ] && break
    out=()
    sleep 1
  done
  for ((i = 0; i < ${#out[@]}; i++)); do
    [ -n "${out[i]}" ] && unix_known[${args[i]}]=${out[i]}
  done
}
unix() {
  local p=${unix_known[$1]:-}
  for _ in 1 2 3; do
    [ -n "$p" ] && break
    p=$(winepath -u "$1" 2>/dev/null | tr -d '\r')
    [ -n "$p" ] || sleep 1
  done
  printf '%s\n' "$p"
}
. "$(dirname "${BASH_SOURCE[0]}")/../lib/wine_reg.sh"
# reg_values KEY: all of a key's values in one start of reg, as regv[NAME]
# (data as regval gives it; a missing value is unset). Status 1 when the
# key cannot be read.
declare -A regv=()
reg_values() {
  local out line
  regv=()
  out=$(reg_query "$1") || return 1
  while IFS= read -r line; do
    [[ $line =~ ^\ {4}([^\ ]+)\ {4}REG_[A-Z_]+(\ {4}(.*))?$ ]] || continue
    regv[${BASH_REMATCH[1]}]=${BASH_REMATCH[3]}
  done <<<"$out"
}
has_key() { reg_query "$1" >/dev/null; }
has_value() { reg_query "$1" /v "$2" >/dev/null; }

# An installer changes the whole prefix and has now and then left the shared
# display unable to show any Wine window for the tests after it: each
# installer test runs in a copy of the prefix with its own wineserver and its
# own Xvfb, all gone when it ends (wine_private_end, from its EXIT trap). The
# copy is made of SNOWMERE_WINE_PRISTINE when scripts/wine-test.sh gives one
# (a prefix no test uses), else of WINEPREFIX.
wine_private_start() {
  wine_private=$(mktemp -d "${TMPDIR:-/tmp}/snowmere-wine-own.XXXXXX")
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-prefix.sh" --copy "${SNOWMERE_WINE_PRISTINE:-$WINEPREFIX}" \
    "$wine_private/prefix" || return 1
  export WINEPREFIX="$wine_private/prefix"
  . "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb_server.sh"
  xvfb_start -screen 0 1024x768x24 || return 1
  # No menu entries on this machine for the shortcuts an installer makes
  # (Wine's winemenubuilder would write them into the user's own menu); the
  # shortcuts themselves are made all the same.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
  # Wine's own background programs, started outside the test's output.
  wineserver -p >/dev/null 2>&1 </dev/null
  timeout 60 wine "$(wine_sys cmd)" /c exit >/dev/null 2>&1 </dev/null
}
# msiexec_run LOG ARGS...: msiexec with ARGS to its end (a limit of 120 s),
# its output in LOG; its status. Windows Installer's statuses are 0 or its
# error codes (1602, 1603, ...): a status of 1 with nothing written is Wine
# failing to start the program at all, which a loaded machine now and then
# makes it do (see scripts/wine-run); such a start is tried again, at most
# three times, each retry noted on standard error.
msiexec_run() {
  local log=$1 rc try
  shift
  for try in 1 2 3; do
    timeout -k 5 120 wine "$(wine_sys msiexec)" "$@" >"$log" 2>&1
    rc=$?
    if [ "$rc" -ne 1 ] || [ -s "$log" ] || [ "$try" -eq 3 ]; then break; fi
    echo "note: Wine did not start msiexec $* (status 1, no output); starting it again" >&2
    sleep 1
  done
  return "$rc"
}
wine_private_end() {
  [ -n "${wine_private:-}" ] || return 0
  timeout 20 wineserver -k >/dev/null 2>&1
  xvfb_stop
  rm -rf "$wine_private"
}

# The installed saver SCR runs: /s shows its window, snow and coloured bodies
# on black, and a key ends it. Uses the caller's fail, tmp and here; saver_pid
# is the running saver, for the caller's clean-up. SHOT: a screenshot's name,
# saved under SNOWMERE_SHOTS when that is set.
installed_saver_runs() {
  local scr=$1 shot=${2:-} ok=
  timeout -k 5 60 wine "$scr" /s >/dev/null 2>&1 &
  saver_pid=$!
  for _ in $(seq 120); do xdotool search --onlyvisible --name '^FPS: ' >/dev/null 2>&1 && break; sleep 0.25; done
  xdotool search --onlyvisible --name '^FPS: ' >/dev/null 2>&1 || fail "the installed saver shows no window"
  for _ in 1 2 3 4 5; do
    import -window root -depth 8 "ppm:$tmp/shot.ppm"
    eval "$(python3 "$here/../win32/probe.py" "$tmp/shot.ppm" 0 0 1024 768 0 0 360 110 | tr ' ' '\n')"
    echo "scene: total=$total black=$black snow=$snow colour=$colour"
    if [ $((black * 10)) -gt $((total * 7)) ] && [ "$snow" -ge 20 ] && [ "$colour" -ge 50 ]; then ok=1; break; fi
    sleep 1
  done
  if [ -n "$shot" ] && [ -n "${SNOWMERE_SHOTS:-}" ]; then
    mkdir -p "$SNOWMERE_SHOTS" && import -window root "$SNOWMERE_SHOTS/$shot"
  fi
  [ -n "$ok" ] || fail "no snow and coloured bodies on black"
  xdotool key a
  for _ in $(seq 40); do kill -0 "$saver_pid" 2>/dev/null || break; sleep 0.25; done
  ! kill -0 "$saver_pid" 2>/dev/null || fail "the saver did not end on a key"
  saver_pid=
}
