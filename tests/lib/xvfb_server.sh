#!/usr/bin/env bash
# A private Xvfb server on a free display: the one way the tests and scripts
# start one.
#
# Sourced (bash): defines
#   xvfb_start [XVFB-OPTIONS...]  starts a server (default screen 1280x720x24),
#                                 exports DISPLAY, unsets WAYLAND_DISPLAY, sets
#                                 XVFB_PID; status 1 with the server's log on
#                                 stderr when none could be started.
#   xvfb_stop                     stops it and waits for it.
# Run as a program (xvfb_server.sh [XVFB-OPTIONS...]): starts a server, prints
# its display (":N") on a line of its own and keeps it until its standard
# input closes or it is terminated. Programs in other languages use this form,
# so the server stays a descendant of the test and ends with it.
#
# Display numbers are tried from a random point of a high range, away from :0
# and other sessions' servers; -displayfd tells when a server is ready, or
# that it ended because its number was taken meanwhile.

xvfb_start() {
  local opts=("$@") n first log dfile i
  [ ${#opts[@]} -gt 0 ] || opts=(-screen 0 1280x720x24)
  log=$(mktemp "${TMPDIR:-/tmp}/snowmere-xvfb.XXXXXX")
  dfile="$log.display"
  first=$((200 + RANDOM % 700))
  for ((n = first; n < first + 40; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    : >"$dfile"
    # -noreset: otherwise the server resets whenever its last client leaves,
    # and a client connecting during that reset fails.
    Xvfb ":$n" -displayfd 3 -nolisten tcp -noreset "${opts[@]}" 3>"$dfile" >"$log" 2>&1 </dev/null &
    XVFB_PID=$!
    # Generous: a loaded machine starts a server slowly.
    for ((i = 0; i < 400; i++)); do
      [ -s "$dfile" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$dfile" ]; then
      export DISPLAY=":$(head -1 "$dfile")"
      unset WAYLAND_DISPLAY
      rm -f "$log" "$dfile"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  done
  XVFB_PID=
  echo "Xvfb did not start: $(cat "$log")" >&2
  rm -f "$log" "$dfile"
  return 1
}

xvfb_stop() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  trap 'xvfb_stop; exit 0' TERM INT HUP
  xvfb_start "$@" || exit 1
  echo "$DISPLAY"
  # Until the caller closes our input or ends us.
  while read -r _; do :; done
  xvfb_stop
fi
