#!/usr/bin/env bash
# hollymark end to end: missing saver (message box or stderr), a present
# saver (value written, everything else kept, saver started detached with no
# arguments), a default install directory, a store that cannot be written,
# ~/.xscreensaver: created or edited only when the user has XScreenSaver
# (the previous file kept as .bak), --help/--version/--undo, FIFOs in place
# of both files, and a run as root with a user's HOME.
# (The edited file meeting the real daemon is tests/xscreensaver.)
# Usage: hollymark_e2e.sh HOLLYMARK_PROGRAM SCREENSHOT_DIR
HOLLYMARK=$1
SHOTS=$2
HERE_SRC=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/xvfb.sh"

export XDG_CONFIG_HOME="$E2E_TMP/config"
export HOME="$E2E_TMP/home"
# An X11 session, even when the tests run in a Wayland one.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
mkdir -p "$HOME"
STORE="$XDG_CONFIG_HOME/snowmere/registry.reg"
mkdir -p "$(dirname "$STORE")"
cat >"$STORE" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Control Panel\Desktop]
"Wallpaper"="/home/u/snow.png"
"SCRNSAVE.EXE"="/old/saver"
"ScreenSaveActive"="1"

[HKEY_CURRENT_USER\Software\Quillbrook\Rimefield]
"ShowTrail"=dword:00000000
"ShowTime"=dword:00000001
REG
ORIGINAL=$(cat "$STORE")

# A fake saver that records how it was started, then proves it outlives
# hollymark.
make_saver() {
  mkdir -p "$1"
  cat >"$1/snowmere" <<'SH'
#!/bin/sh
d=$(dirname "$0")
{ echo "argc=$#"; echo "arg0=$0"; echo "sid=$(cut -d' ' -f6 /proc/$$/stat)"; } >"$d/ran.tmp"
mv "$d/ran.tmp" "$d/ran"
sleep 1
echo alive >"$d/alive"
SH
  chmod +x "$1/snowmere"
}

wait_file() {
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.05; done
  fail "$1 never appeared"
}

expected_message() {
  printf 'ScreenSaver "%s" not located\n\nPlease re-install Snowmere' "$1"
}

# --- missing saver, no display: the message on stderr, nothing changed ------
MISSING="$E2E_TMP/empty dir"
mkdir -p "$MISSING"
status=0
env -u DISPLAY SNOWMERE_DIR="$MISSING" "$HOLLYMARK" 2>"$E2E_TMP/err" || status=$?
[ "$status" -ne 0 ] || fail "missing saver: exit status 0"
[ "$(cat "$E2E_TMP/err")" = "Snowmere: $(expected_message "$MISSING/snowmere")" ] ||
  fail "missing saver message: $(cat "$E2E_TMP/err")"
[ "$(cat "$STORE")" = "$ORIGINAL" ] || fail "missing saver changed the store"

# --- missing saver with a display: the error box; nothing changed ------------
SNOWMERE_DIR="$MISSING" "$HOLLYMARK" &
PID=$!
STOP_PIDS+=("$PID")
BOX=$(wait_window '^Snowmere$')
sleep 0.3
screenshot "$SHOTS/hollymark-missing.png"
xdotool windowfocus --sync "$BOX"
sleep 0.2
xdotool key Return
wait_exit "$PID" 10
[ "$EXIT_STATUS" -ne 0 ] || fail "missing saver (display): exit status 0"
[ "$(cat "$STORE")" = "$ORIGINAL" ] || fail "missing saver (display) changed the store"
[ ! -e "$MISSING/ran" ] || fail "something was started"

# --- saver present (a blank in the path): written, kept, started -------------
DIR="$E2E_TMP/install dir"
make_saver "$DIR"
status=0
SNOWMERE_DIR="$DIR/" "$HOLLYMARK" || status=$?
[ "$status" -eq 0 ] || fail "present saver: exit status $status"
expected=$(printf '%s\n' "$ORIGINAL" | sed "s|\"SCRNSAVE.EXE\"=\"/old/saver\"|\"SCRNSAVE.EXE\"=\"$DIR/snowmere\"|")
[ "$(cat "$STORE")" = "$expected" ] || fail "store after hollymark:
$(cat "$STORE")"
wait_file "$DIR/ran"
grep -qx "argc=0" "$DIR/ran" || fail "saver got arguments: $(cat "$DIR/ran")"
grep -qxF "arg0=$DIR/snowmere" "$DIR/ran" || fail "saver started as: $(cat "$DIR/ran")"
mysid=$(cut -d' ' -f6 /proc/$$/stat)
grep -qx "sid=$mysid" "$DIR/ran" && fail "saver shares the caller's session"
wait_file "$DIR/alive"   # written a second after hollymark had ended

# --- default directory: the one holding hollymark; relative override -------
HERE="$E2E_TMP/side-by-side"
make_saver "$HERE"
cp "$HOLLYMARK" "$HERE/hollymark"
env -u SNOWMERE_DIR "$HERE/hollymark" || fail "side by side: exit status $?"
wait_file "$HERE/ran"
grep -qxF "\"SCRNSAVE.EXE\"=\"$HERE/snowmere\"" "$STORE" || fail "side by side: $(cat "$STORE")"
rm -f "$HERE/ran" "$HERE/alive"
(cd "$E2E_TMP" && SNOWMERE_DIR=side-by-side "$HOLLYMARK") || fail "relative dir: exit status $?"
grep -qxF "\"SCRNSAVE.EXE\"=\"$HERE/snowmere\"" "$STORE" || fail "relative dir not made absolute: $(cat "$STORE")"
wait_file "$HERE/alive"

# --- the value cannot be written: reported, nothing started -----------------
: >"$E2E_TMP/not-a-directory"
BROKEN="$E2E_TMP/broken"
make_saver "$BROKEN"
status=0
env -u DISPLAY XDG_CONFIG_HOME="$E2E_TMP/not-a-directory" SNOWMERE_DIR="$BROKEN" "$HOLLYMARK" \
  2>"$E2E_TMP/err" || status=$?
[ "$status" -ne 0 ] || fail "unwritable store: exit status 0"
grep -qxF "hollymark: $E2E_TMP/not-a-directory: not a directory" "$E2E_TMP/err" || fail "unwritable store: $(cat "$E2E_TMP/err")"
sleep 0.5
[ ! -e "$BROKEN/ran" ] || fail "saver started although the value was not written"

# --- an installed tree: the saver in libexec/xscreensaver, a link in bin ----
PFX="$E2E_TMP/prefix"
make_saver "$PFX/libexec/xscreensaver"
mkdir -p "$PFX/bin"
cp "$HOLLYMARK" "$PFX/bin/hollymark"
ln -s ../libexec/xscreensaver/snowmere "$PFX/bin/snowmere"
env -u SNOWMERE_DIR "$PFX/bin/hollymark" || fail "installed tree: exit status $?"
grep -qxF "\"SCRNSAVE.EXE\"=\"$PFX/libexec/xscreensaver/snowmere\"" "$STORE" ||
  fail "installed tree: $(grep SCRNSAVE "$STORE")"
wait_file "$PFX/libexec/xscreensaver/alive"

# --- no XScreenSaver (no ~/.xscreensaver, no daemon on $PATH): no file -----
# A search path with only what the fake saver needs.
TOOLS="$E2E_TMP/tools"
mkdir -p "$TOOLS"
for t in dirname cut mv sleep; do ln -s "$(command -v $t)" "$TOOLS/$t"; done
export HOME="$E2E_TMP/home-plain"
mkdir -p "$HOME"
rm -f "$DIR/ran" "$DIR/alive"
PATH="$TOOLS" SNOWMERE_DIR="$DIR" "$HOLLYMARK" || fail "no XScreenSaver: exit status $?"
wait_file "$DIR/alive"
[ ! -e "$HOME/.xscreensaver" ] || fail "~/.xscreensaver written for a user without XScreenSaver"

# --- a ~/.xscreensaver of the user's: Snowmere appended, selected ----------
export HOME="$E2E_TMP/home-xss"
mkdir -p "$HOME"
printf 'mode:\t\trandom\nselected:\t-1\nprograms:\t\\\n  maze --root \\n\\\n-  pyro --root \\n\n\nlock:\tFalse\n' >"$HOME/.xscreensaver"
chmod 600 "$HOME/.xscreensaver"
PATH="$TOOLS" SNOWMERE_DIR="$DIR" "$HOLLYMARK" || fail "~/.xscreensaver: exit status $?"
expected_xss=$(printf 'mode:\t\tone\nselected:\t2\nprograms:\t\\\n  maze --root \\n\\\n-  pyro --root \\n\\\n  GL: \t\t\t\t"Snowmere" \x27%s/snowmere\x27 --root\t\t\t    \\n\n\nlock:\tFalse' "$DIR")
[ "$(cat "$HOME/.xscreensaver")" = "$expected_xss" ] || fail "~/.xscreensaver after hollymark:
$(cat "$HOME/.xscreensaver")"
[ "$(stat -c %a "$HOME/.xscreensaver")" = 600 ] || fail "~/.xscreensaver lost its permissions"
[ "$(cat "$HOME/.xscreensaver.bak")" = "$(printf 'mode:\t\trandom\nselected:\t-1\nprograms:\t\\\n  maze --root \\n\\\n-  pyro --root \\n\n\nlock:\tFalse')" ] ||
  fail "~/.xscreensaver.bak is not the previous file: $(cat "$HOME/.xscreensaver.bak")"
[ "$(ls -A "$HOME" | tr '\n' ' ')" = ".xscreensaver .xscreensaver.bak .xscreensaver.hollymark .xscreensaver.lock " ] ||
  fail "temporary file left: $(ls -A "$HOME")"
wait_file "$DIR/alive"

# --- --help, --version and unknown options: printed, nothing done -----------
cp "$HOME/.xscreensaver" "$E2E_TMP/written"
STORE_BEFORE=$(cat "$STORE")
rm -f "$DIR/ran" "$DIR/alive"
for args in --help -h --version "--undo now" --bogus; do
  status=0
  # shellcheck disable=SC2086
  PATH="$TOOLS" SNOWMERE_DIR="$DIR" "$HOLLYMARK" $args >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
  case "$args" in
    --help|-h)
      [ "$status" -eq 0 ] && grep -q '^Usage: hollymark' "$E2E_TMP/out" && grep -q -- '--undo' "$E2E_TMP/out" ||
        fail "$args: status $status: $(cat "$E2E_TMP/out" "$E2E_TMP/err")" ;;
    --version)
      [ "$status" -eq 0 ] && [ "$(sed -n 2p "$E2E_TMP/out")" = "$(grep -m1 '^Copyright' "$HERE_SRC/../../LICENSE")" ] ||
        fail "$args: status $status: $(cat "$E2E_TMP/out" "$E2E_TMP/err")" ;;
    *)
      [ "$status" -eq 2 ] && [ "$(wc -l <"$E2E_TMP/err")" -eq 1 ] && grep -q '^hollymark: .*hollymark --help' "$E2E_TMP/err" ||
        fail "$args: status $status: $(cat "$E2E_TMP/out" "$E2E_TMP/err")" ;;
  esac
done
cmp -s "$HOME/.xscreensaver" "$E2E_TMP/written" || fail "an option changed ~/.xscreensaver"
[ "$(cat "$STORE")" = "$STORE_BEFORE" ] || fail "an option changed the store"
sleep 0.5
[ ! -e "$DIR/ran" ] || fail "an option started the saver"

# --- --undo: refused while the file differs from what hollymark wrote -------
printf 'timeout:	0:10:00
' >>"$HOME/.xscreensaver"
cp "$HOME/.xscreensaver" "$E2E_TMP/changed"
status=0
"$HOLLYMARK" --undo >/dev/null 2>"$E2E_TMP/err" || status=$?
[ "$status" -eq 1 ] || fail "--undo of a changed file: status $status"
grep -qxF "hollymark: ~/.xscreensaver has changed since hollymark wrote it; left as it is (the earlier file is ~/.xscreensaver.bak)" \
  "$E2E_TMP/err" || fail "--undo of a changed file: $(cat "$E2E_TMP/err")"
cmp -s "$HOME/.xscreensaver" "$E2E_TMP/changed" && [ -e "$HOME/.xscreensaver.bak" ] ||
  fail "--undo of a changed file changed something"

# ... and puts the previous file back once it is the written one again.
cp "$E2E_TMP/written" "$HOME/.xscreensaver"
"$HOLLYMARK" --undo >"$E2E_TMP/out" 2>&1 || fail "--undo: status $?: $(cat "$E2E_TMP/out")"
[ "$(cat "$HOME/.xscreensaver")" = "$(printf 'mode:\t\trandom\nselected:\t-1\nprograms:\t\\\n  maze --root \\n\\\n-  pyro --root \\n\n\nlock:\tFalse')" ] ||
  fail "--undo did not put the previous file back: $(cat "$HOME/.xscreensaver")"
[ "$(stat -c %a "$HOME/.xscreensaver")" = 600 ] || fail "--undo: ~/.xscreensaver lost its permissions"
[ "$(ls -A "$HOME" | tr '\n' ' ')" = ".xscreensaver .xscreensaver.lock " ] || fail "--undo left: $(ls -A "$HOME")"
status=0
"$HOLLYMARK" --undo >/dev/null 2>"$E2E_TMP/err" || status=$?
[ "$status" -eq 1 ] && grep -qxF "hollymark: nothing to undo: hollymark has not changed ~/.xscreensaver" "$E2E_TMP/err" ||
  fail "a second --undo: status $status: $(cat "$E2E_TMP/err")"

# --- a ~/.xscreensaver hollymark made (the daemon installed, no file yet) ----
# --undo removes it again.
export HOME="$E2E_TMP/home-new"
mkdir -p "$HOME"
printf '#!/bin/sh\n' >"$TOOLS/xscreensaver"
chmod +x "$TOOLS/xscreensaver"
rm -f "$DIR/ran" "$DIR/alive"
PATH="$TOOLS" SNOWMERE_DIR="$DIR" "$HOLLYMARK" || fail "new ~/.xscreensaver: exit status $?"
rm -f "$TOOLS/xscreensaver"
grep -q '"Snowmere"' "$HOME/.xscreensaver" || fail "no ~/.xscreensaver made: $(ls -A "$HOME")"
[ ! -e "$HOME/.xscreensaver.bak" ] || fail "a .bak of a file that was not there"
"$HOLLYMARK" --undo >/dev/null 2>"$E2E_TMP/err" || fail "--undo of a new file: status $?: $(cat "$E2E_TMP/err")"
[ "$(ls -A "$HOME" | tr '\n' ' ')" = ".xscreensaver.lock " ] || fail "--undo of a new file left: $(ls -A "$HOME")"
wait_file "$DIR/alive"

# --- a ~/.xscreensaver hollymark cannot understand: untouched, said ---------
export HOME="$E2E_TMP/home-binary"
mkdir -p "$HOME"
printf 'programs: maze \\n\nmode:\0one\n' >"$HOME/.xscreensaver"
cp "$HOME/.xscreensaver" "$E2E_TMP/binary-before"
rm -f "$DIR/ran" "$DIR/alive"
status=0
env -u DISPLAY SNOWMERE_DIR="$DIR" "$HOLLYMARK" 2>"$E2E_TMP/err" || status=$?
[ "$status" -eq 1 ] || fail "binary ~/.xscreensaver: exit status $status"
grep -qxF "hollymark: Snowmere could not be selected in XScreenSaver: ~/.xscreensaver: not a text file; left unchanged" \
  "$E2E_TMP/err" || fail "binary ~/.xscreensaver: $(cat "$E2E_TMP/err")"
cmp -s "$HOME/.xscreensaver" "$E2E_TMP/binary-before" || fail "binary ~/.xscreensaver was changed"
[ ! -e "$HOME/.xscreensaver.bak" ] || fail "binary ~/.xscreensaver: a .bak although nothing changed"
wait_file "$DIR/alive"

# --- FIFOs where the files belong: refused at once, with the cause -----------
# (opening one for reading would wait for a writer forever)
export HOME="$E2E_TMP/home-fifo"
mkdir -p "$HOME"
mkfifo "$HOME/.xscreensaver"
rm -f "$DIR/ran" "$DIR/alive"
status=0
timeout 20 env -u DISPLAY SNOWMERE_DIR="$DIR" "$HOLLYMARK" 2>"$E2E_TMP/err" || status=$?
[ "$status" -eq 1 ] || fail "FIFO ~/.xscreensaver: exit status $status"
grep -qxF "hollymark: Snowmere could not be selected in XScreenSaver: ~/.xscreensaver: is a FIFO" "$E2E_TMP/err" ||
  fail "FIFO ~/.xscreensaver: $(cat "$E2E_TMP/err")"
[ -p "$HOME/.xscreensaver" ] || fail "FIFO ~/.xscreensaver was replaced"
wait_file "$DIR/alive"

FIFO_CONFIG="$E2E_TMP/config-fifo"
mkdir -p "$FIFO_CONFIG/snowmere"
mkfifo "$FIFO_CONFIG/snowmere/registry.reg"
rm -f "$DIR/ran" "$DIR/alive"
status=0
timeout 20 env -u DISPLAY XDG_CONFIG_HOME="$FIFO_CONFIG" SNOWMERE_DIR="$DIR" "$HOLLYMARK" 2>"$E2E_TMP/err" || status=$?
[ "$status" -eq 1 ] || fail "FIFO store: exit status $status"
grep -qxF "hollymark: $FIFO_CONFIG/snowmere/registry.reg: is a FIFO" "$E2E_TMP/err" || fail "FIFO store: $(cat "$E2E_TMP/err")"
[ -p "$FIFO_CONFIG/snowmere/registry.reg" ] || fail "the FIFO store was replaced"
sleep 0.5
[ ! -e "$DIR/ran" ] || fail "saver started although the value was not written"

# --- as root with a user's HOME (sudo -E): the user keeps the files ----------
if [ "$(id -u)" -eq 0 ]; then
  export HOME="$E2E_TMP/home-user"
  mkdir -p "$HOME"
  printf 'mode:\t\trandom\nprograms:\t\\\n  maze --root \\n\n' >"$HOME/.xscreensaver"
  chmod 640 "$HOME/.xscreensaver"
  chown -R 65534:65534 "$HOME"
  chown 65534:100 "$HOME/.xscreensaver"
  rm -f "$DIR/ran" "$DIR/alive"
  env -u XDG_CONFIG_HOME PATH="$TOOLS" SNOWMERE_DIR="$DIR" "$HOLLYMARK" || fail "as root: exit status $?"
  wait_file "$DIR/alive"
  [ "$(stat -c '%u:%g %a' "$HOME/.xscreensaver")" = "65534:100 640" ] ||
    fail "as root: ~/.xscreensaver is now $(stat -c '%u:%g %a' "$HOME/.xscreensaver")"
  for f in .xscreensaver.bak .xscreensaver.hollymark .xscreensaver.lock .config .config/snowmere .config/snowmere/registry.reg \
           .config/snowmere/registry.reg.lock; do
    [ "$(stat -c %u:%g "$HOME/$f")" = "65534:65534" ] || fail "as root: ~/$f belongs to $(stat -c %u:%g "$HOME/$f")"
  done
  [ "$(stat -c %a "$HOME/.config/snowmere")" = 700 ] && [ "$(stat -c %a "$HOME/.config/snowmere/registry.reg")" = 600 ] ||
    fail "as root: modes $(stat -c %a "$HOME/.config/snowmere" "$HOME/.config/snowmere/registry.reg")"
fi

# --- ~/.xscreensaver cannot be written: reported, the rest still done -------
export HOME="$E2E_TMP/home-broken"
mkdir -p "$HOME/.xscreensaver"
rm -f "$DIR/ran" "$DIR/alive"
status=0
env -u DISPLAY SNOWMERE_DIR="$DIR" "$HOLLYMARK" 2>"$E2E_TMP/err" || status=$?
[ "$status" -eq 1 ] || fail "unwritable ~/.xscreensaver: exit status $status"
grep -qF "hollymark: Snowmere could not be selected in XScreenSaver: " "$E2E_TMP/err" ||
  fail "unwritable ~/.xscreensaver: $(cat "$E2E_TMP/err")"
wait_file "$DIR/alive"

echo "hollymark e2e: ok"
