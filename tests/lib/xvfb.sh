# Sourced by end-to-end tests: a private Xvfb server (xvfb_server.sh) and
# small helpers to wait for windows and files. Sets DISPLAY; stops the
# server (and anything in STOP_PIDS) on exit.
set -euo pipefail

# Programs built with the sanitizers: GTK's own caches are no leaks of ours.
here_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export LSAN_OPTIONS="suppressions=$here_lib/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

. "$here_lib/xvfb_server.sh"

E2E_TMP=$(mktemp -d /tmp/snowmere-e2e-XXXXXX)
STOP_PIDS=()
e2e_cleanup() {
  for p in "${STOP_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

xvfb_start -screen 0 800x600x24 || exit 1

fail() {
  echo "FAIL: $*" >&2
  if declare -F on_fail >/dev/null; then on_fail >&2; fi
  exit 1
}

# wait_window NAME-REGEX: prints the id of the first matching window.
# Generous: a loaded machine and sanitizer builds start GTK slowly.
wait_window() {
  local end=$((SECONDS + 40)) w
  while [ $SECONDS -lt $end ]; do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "no window named '$1'"
}

# eventually SECONDS COMMAND...: retries COMMAND until it succeeds.
eventually() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# wait_exit PID SECONDS: waits for a child to end; its status in EXIT_STATUS.
wait_exit() {
  for _ in $(seq $(($2 * 20 + 400))); do
    if ! kill -0 "$1" 2>/dev/null; then
      EXIT_STATUS=0
      wait "$1" || EXIT_STATUS=$?
      return 0
    fi
    sleep 0.05
  done
  fail "process $1 still running after $2 s"
}

# mean_colour X Y W H: the mean colour of a screen rectangle as "r g b" (0-255).
mean_colour() {
  import -window root "$E2E_TMP/probe.png"
  convert "$E2E_TMP/probe.png" -crop "$3x$4+$1+$2" +repage \
    -format "%[fx:int(255*mean.r)] %[fx:int(255*mean.g)] %[fx:int(255*mean.b)]" info:
}

# window_origin WID: prints "x y" of the window's client area on the screen.
window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
}

# screenshot FILE: the whole screen, for a person to look at.
screenshot() { mkdir -p "$(dirname "$1")"; import -window root "$1"; }
