# Shell functions the installer tests share: the Wine environment and its
# registry, read through Wine's own tools. Sourced, not run.
winvar() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
regval() {  # key value -> its data (empty when missing)
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }
has_value() { wine reg query "$1" /v "$2" >/dev/null 2>&1; }

# An installer changes the whole prefix and has now and then left the shared
# display unable to show any Wine window for the tests after it: each
# installer test runs in a copy of the prefix with its own wineserver and its
# own Xvfb, all gone when it ends (wine_private_end, from its EXIT trap).
wine_private_start() {
  wine_private=$(mktemp -d "${TMPDIR:-/tmp}/snowmere-wine-own.XXXXXX")
  cp -a "$WINEPREFIX" "$wine_private/prefix" || return 1
  export WINEPREFIX="$wine_private/prefix"
  . "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb_server.sh"
  xvfb_start -screen 0 1024x768x24 || return 1
  # Wine's own background programs, started outside the test's output.
  wineserver -p >/dev/null 2>&1 </dev/null
  timeout 60 wine cmd /c exit >/dev/null 2>&1 </dev/null
}
wine_private_end() {
  [ -n "${wine_private:-}" ] || return 0
  timeout 20 wineserver -k >/dev/null 2>&1
  xvfb_stop
  rm -rf "$wine_private"
}
