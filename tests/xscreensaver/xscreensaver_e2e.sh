#!/usr/bin/env bash
# The installed saver inside the real XScreenSaver daemon, on a private Xvfb:
#  1. the install tree: the saver where the daemon looks for display modes,
#     the link on the search path, hollymark, the settings description and
#     the desktop entry;
#  2. a ~/.xscreensaver written by xscreensaver-settings, edited by hollymark
#     while the daemon runs: activating shows the scene (snow and coloured
#     bodies on black, the clock), deactivating ends the saver within a second;
#  3. no ~/.xscreensaver: hollymark writes one from the daemon's defaults,
#     and the daemon runs Snowmere from it;
#  4. an entry by bare name with the description's flags (--no-time
#     --no-trails): the daemon finds the saver on the search path and the
#     frame has no clock;
#  5. hand-edited list ends (a continuation backslash at the end of the file
#     or before blanks, an escaped backslash before "n", a backslash and a
#     blank line, CR LF line ends): after hollymark the daemon runs Snowmere,
#     not the entry before it.
# Usage: xscreensaver_e2e.sh BUILD_DIR FIXTURE_DIR SCREENSHOT_DIR
BUILD=$1
FIXTURES=$2
SHOTS=$3
HERE=$(cd "$(dirname "$0")" && pwd)

if ! command -v xscreensaver >/dev/null || ! command -v xscreensaver-command >/dev/null; then
  echo "SKIP: XScreenSaver is not installed (scripts/install-deps.sh xscreensaver)"
  exit 77
fi

. "$HERE/../lib/xvfb.sh"
chmod 755 "$E2E_TMP"

# The daemon runs no display mode as root: as root, the daemon and all the
# user's programs run as nobody.
if [ "$(id -u)" -eq 0 ]; then
  AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  AS_USER=()
fi
as_user() { "${AS_USER[@]}" env HOME="$USER_HOME" XDG_CONFIG_HOME="$USER_HOME/.config" "$@"; }
new_home() {
  USER_HOME="$E2E_TMP/$1"
  mkdir -p "$USER_HOME/.config"
  [ -n "${2:-}" ] && cp "$2" "$USER_HOME/.xscreensaver"
  [ ${#AS_USER[@]} -eq 0 ] || chown -R 65534:65534 "$USER_HOME"
}

# --- 1. install into a private prefix (with a blank, as the shell must
# quote it). The component keeps the build's own install_manifest.txt.
PREFIX="$E2E_TMP/pre fix"
cmake --install "$BUILD" --prefix "$PREFIX" --component Unspecified >"$E2E_TMP/install.log" 2>&1 ||
  fail "install: $(cat "$E2E_TMP/install.log")"
SAVER="$PREFIX/libexec/xscreensaver/snowmere"
[ -f "$SAVER" ] && [ -x "$SAVER" ] || fail "no saver at $SAVER"
[ "$(readlink "$PREFIX/bin/snowmere")" = "../libexec/xscreensaver/snowmere" ] ||
  fail "bin/snowmere: $(ls -l "$PREFIX/bin")"
[ -x "$PREFIX/bin/hollymark" ] || fail "no hollymark"
XML="$PREFIX/share/xscreensaver/config/snowmere.xml"
[ -f "$XML" ] || fail "no $XML"
if command -v xmllint >/dev/null; then xmllint --noout "$XML" || fail "snowmere.xml is not well-formed"; fi
DESKTOP="$PREFIX/share/applications/snowmere-settings.desktop"
grep -qxF "Exec=$PREFIX/bin/snowmere -config" "$DESKTOP" || fail "desktop entry: $(cat "$DESKTOP")"

# --- the daemon and its display mode ----------------------------------------
DAEMON=
start_daemon() {
  as_user xscreensaver --no-splash --verbose >"$E2E_TMP/daemon-$1.log" 2>&1 &
  DAEMON=$!
  STOP_PIDS+=("$DAEMON")
  eventually 20 xscreensaver-command -time >/dev/null 2>&1 || fail "the daemon did not start: $(cat "$E2E_TMP/daemon-$1.log")"
}
stop_daemon() {
  xscreensaver-command -exit >/dev/null 2>&1 || true
  wait_exit "$DAEMON" 10
}
on_fail() {
  [ -n "$DAEMON" ] && tail -20 "$E2E_TMP"/daemon-*.log 2>/dev/null
  import -window root "$SHOTS/xscreensaver-failure.png" 2>/dev/null || true
}

# The live (not yet reaped) processes running the installed saver. Asked
# many times a second, so shell builtins only: no process per /proc entry.
saver_pids() {
  local p state
  for p in /proc/[0-9]*; do
    [ "$p/exe" -ef "$SAVER" ] 2>/dev/null || continue
    read -r _ _ state _ <"$p/stat" 2>/dev/null || continue
    [ "$state" = Z ] && continue
    echo "${p#/proc/}"
  done
}
stop_strays() { local p; for p in $(saver_pids); do kill "$p" 2>/dev/null || true; done; }
no_saver() { [ -z "$(saver_pids)" ]; }

# hollymark NAME: runs hollymark for the user without a display. It also
# starts the saver, which ends at once without one; that saver must be gone
# before the daemon activates, or it would be taken for the daemon's.
hollymark() {
  as_user env -u DISPLAY "$PREFIX/bin/hollymark" 2>"$E2E_TMP/hollymark.err" ||
    fail "$1: hollymark: $(cat "$E2E_TMP/hollymark.err")"
  eventually 30 no_saver || fail "$1: the saver hollymark started without a display still runs"
}
trap 'stop_strays; e2e_cleanup' EXIT

# activate NAME: blanks the screen and waits for the saver to run inside the
# daemon's window; its pid in HACK.
activate() {
  xscreensaver-command -activate >/dev/null 2>&1 || fail "$1: -activate failed"
  local end=$((SECONDS + 30))
  HACK=
  while [ $SECONDS -lt $end ]; do
    HACK=$(saver_pids | head -1)
    [ -n "$HACK" ] && break
    sleep 0.1
  done
  [ -n "$HACK" ] || fail "$1: the daemon started no $SAVER"
  tr '\0' '\n' <"/proc/$HACK/environ" | grep -q '^XSCREENSAVER_WINDOW=' ||
    fail "$1: the saver runs without XSCREENSAVER_WINDOW"
}

# probe_scene NAME CLOCK(yes|no): waits until a frame shows snow and coloured
# bodies on black (software GL starts slowly: no frame for over a minute
# was seen beside four tests and a CPU hog), and the clock or none.
probe_scene() {
  local end=$((SECONDS + 180)) scene clock total black grey green warm yellow
  while :; do
    import -window root "$E2E_TMP/frame.png"
    scene=$(convert "$E2E_TMP/frame.png" -crop 800x520+0+80 +repage -format %c histogram:info:- | awk -f "$HERE/scene_probe.awk")
    clock=$(convert "$E2E_TMP/frame.png" -crop 300x80+0+0 +repage -format %c histogram:info:- | awk -f "$HERE/scene_probe.awk")
    read -r total black grey green warm _ <<<"$scene"
    yellow=$(echo "$clock" | awk '{print $6}')
    if [ "$black" -ge $((total * 7 / 10)) ] && [ "$grey" -ge 200 ] && [ "$green" -ge 10 ] && [ "$warm" -ge 10 ]; then
      if { [ "$2" = yes ] && [ "$yellow" -ge 50 ]; } || { [ "$2" = no ] && [ "$yellow" -le 5 ]; }; then
        cp "$E2E_TMP/frame.png" "$SHOTS/$1.png"
        return 0
      fi
    fi
    if [ $SECONDS -ge $end ]; then
      cp "$E2E_TMP/frame.png" "$SHOTS/$1-actual.png"
      # Whether the saver was still starting (CPU time going up) or waiting.
      fail "$1: no scene (clock $2) on screen: total black grey green warm = $scene, clock yellow = $yellow; see $SHOTS/$1-actual.png; the saver: $(ps -o pid=,stat=,etime=,time= -p "$HACK" 2>&1)"
    fi
    sleep 0.5
  done
}

# deactivate NAME: un-blanks; the saver must be gone soon after. Most of that
# time is the daemon's own (about 1 s idle, 2-11 s on a heavily loaded machine); the
# saver itself ends some tens of milliseconds after SIGTERM (shell.e2e.sigterm
# prints it), so the limit here only catches a saver that does not end at all.
# A daemon still blanking 10 s later did not take the command (one sent
# right after its activation, perhaps): it is sent again, noted; the saver
# must then still be gone within the limit.
deactivate() {
  local t0=$EPOCHREALTIME ms asked=10000 state p
  xscreensaver-command -deactivate >/dev/null 2>&1 || fail "$1: -deactivate failed"
  while [ -n "$(saver_pids)" ]; do
    ms=$(( (${EPOCHREALTIME/./} - ${t0/./}) / 1000 ))
    if [ "$ms" -gt 30000 ]; then
      state=$(xscreensaver-command -time 2>&1)
      for p in $(saver_pids); do state+="; saver $(ps -o pid=,ppid=,stat=,etime=,time=,wchan= -p "$p" 2>&1)"; done
      fail "$1: the saver still runs ${ms} ms after -deactivate; the daemon: $state"
    fi
    if [ "$ms" -gt "$asked" ]; then
      asked=$((asked + 10000))
      state=$(xscreensaver-command -time 2>&1)
      if [[ $state == *" blanked since"* ]]; then
        echo "note: $1: the daemon still blanks ${ms} ms after -deactivate ($state); sent again"
        xscreensaver-command -deactivate >/dev/null 2>&1 || fail "$1: -deactivate failed"
      fi
    fi
    sleep 0.02
  done
  ms=$(( (${EPOCHREALTIME/./} - ${t0/./}) / 1000 ))
  echo "$1: saver ended ${ms} ms after -deactivate"
}

mkdir -p "$SHOTS"

# --- 2. the settings tool's file, edited by hollymark under a running daemon
new_home settings-file "$FIXTURES/xscreensaver-settings-6.06"
start_daemon settings-file
hollymark settings-file
grep -qx 'mode:		one' "$USER_HOME/.xscreensaver" || fail "hollymark set no mode: $(grep mode: "$USER_HOME/.xscreensaver")"
grep -qx 'selected:	249' "$USER_HOME/.xscreensaver" || fail "hollymark selected: $(grep selected: "$USER_HOME/.xscreensaver")"
grep -qF "\"Snowmere\" '$SAVER' --root" "$USER_HOME/.xscreensaver" || fail "no Snowmere entry: $(tail -5 "$USER_HOME/.xscreensaver")"
activate settings-file
probe_scene xscreensaver-snowmere yes
deactivate settings-file
stop_daemon

# --- 3. no ~/.xscreensaver: one made from the daemon's defaults -------------
new_home no-file
hollymark no-file
[ -f "$USER_HOME/.xscreensaver" ] || fail "hollymark wrote no ~/.xscreensaver"
start_daemon no-file
activate no-file
deactivate no-file
stop_daemon

# --- 4. by bare name on the search path, with the description's flags -------
new_home flags
printf 'mode:\t\tone\nselected:\t1\nprograms:\t\\\n  maze --root \\n\\\n  GL: snowmere --root --no-time --no-trails \\n\n' >"$USER_HOME/.xscreensaver"
[ ${#AS_USER[@]} -eq 0 ] || chown 65534:65534 "$USER_HOME/.xscreensaver"
PATH="$PREFIX/bin:$PATH" start_daemon flags
activate flags
tr '\0' ' ' <"/proc/$HACK/cmdline" | grep -qF -- "--root --no-time --no-trails" || fail "flags: $(tr '\0' ' ' <"/proc/$HACK/cmdline")"
probe_scene xscreensaver-snowmere-no-clock no
deactivate flags
stop_daemon

# --- 5. hand-edited list ends: the daemon runs what hollymark selected -------
for shape in list-ends-at-eof-in-continuation \
             entry-ends-in-escaped-backslash-n list-ends-in-backslash-and-blank-line crlf; do
  new_home "$shape" "$FIXTURES/$shape"
  hollymark "$shape"
  cmp -s "$FIXTURES/$shape" "$USER_HOME/.xscreensaver.bak" || fail "$shape: no .bak of the previous file"
  start_daemon "$shape"
  activate "$shape"
  # (How fast the saver ends is part 2's business; here only the choice counts.)
  stop_daemon
  eventually 20 no_saver || fail "$shape: the saver outlived the daemon"
done

echo "xscreensaver e2e: ok"
