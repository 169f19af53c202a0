#!/usr/bin/env bash
# scripts/wine-run's retry of a start that Wine failed, with a stand-in for
# wine on PATH: each case gives the stand-in's runs in turn (status, and what
# it prints on each stream) and what wine-run must make of them.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../scripts/wine-run
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
# The stand-in: its Nth run does what line N of $STUB_RUNS says
# ("STATUS OUT ERR [passed|failed]", "-" for nothing; the last word writes
# a GoogleTest report of that verdict where --gtest_output asks); it counts
# its runs in $STUB_COUNT.
cat >"$tmp/bin/wine" <<'STUB'
#!/bin/bash
n=$(($(cat "$STUB_COUNT" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STUB_COUNT"
report=
for a in "$@"; do
  case $a in --gtest_output=xml:Z:*) report=${a#--gtest_output=xml:Z:}; report=${report//\\//} ;; esac
done
set -- $(sed -n "${n}p" "$STUB_RUNS")
[ "$2" != - ] && echo "$2"
[ "$3" != - ] && echo "$3" >&2
if [ -n "${4:-}" ] && [ -n "$report" ]; then
  f=0; [ "$4" = failed ] && f=1
  printf '<?xml version="1.0"?>\n<testsuites tests="2" failures="%d" disabled="0" errors="0" name="AllTests">\n</testsuites>\n' $f >"$report"
fi
exit "$1"
STUB
chmod +x "$tmp/bin/wine"
export PATH="$tmp/bin:$PATH" WINEPREFIX="$tmp/prefix" STUB_RUNS="$tmp/runs" STUB_COUNT="$tmp/count" WINE_RUN_PAUSE=0
mkdir -p "$WINEPREFIX" && : >"$WINEPREFIX/system.reg"
unset CTEST_RESOURCE_GROUP_0_DESKTOPS WINE_TIMEOUT WINE_RUN_TRIES

failed=0
# check NAME STATUS RUNS OUT RETRIES RUN...: wine-run's status, how many
# times wine ran, its standard output and how many retry lines it wrote.
check() {
  local name=$1 want_rc=$2 want_runs=$3 want_out=$4 want_retries=$5 rc runs out retries
  shift 5
  printf '%s\n' "$@" >"$tmp/runs"
  rm -f "$tmp/count"
  "$run" prog.exe --gtest_filter=X >"$tmp/out" 2>"$tmp/err" </dev/null
  rc=$?
  runs=$(cat "$tmp/count")
  out=$(tr '\n' ' ' <"$tmp/out")
  retries=$(grep -c '^wine-run: Wine did not start prog.exe' "$tmp/err")
  if [ "$rc" != "$want_rc" ] || [ "$runs" != "$want_runs" ] || [ "$out" != "$want_out" ] ||
     [ "$retries" != "$want_retries" ]; then
    echo "FAIL: $name: status $rc, $runs runs, output '$out', $retries retry lines" \
         "(expected $want_rc, $want_runs, '$want_out', $want_retries); standard error:"
    sed 's/^/  /' "$tmp/err"
    failed=1
  fi
}
#     name                          status runs output retries  runs of the stand-in
check "a start that works"          0      1    "ran "   0      "0 ran -"
check "a failed start, then a run"  0      2    "ran "   1      "1 - -" "0 ran -"
check "two failed starts"           0      3    "ran "   2      "1 - -" "1 - -" "0 ran -"
check "never started"               1      3    ""       2      "1 - -" "1 - -" "1 - -"
check "a failure on stdout stands"  1      1    "FAILED " 0     "1 FAILED -" "0 ran -"
check "a failure on stderr stands"  3      1    ""       0      "3 - oops" "0 ran -"
check "a silent success"            0      1    ""       0      "0 - -" "0 ran -"
# Killed by Wine after the end (137): the report's verdict, where there is one.
check "137 after all passed"        0      1    "ran "   0      "137 ran - passed"
check "137 after a failed test"     1      1    "ran "   0      "137 ran - failed"
check "137 before any report"       137    1    "ran "   0      "137 ran -"
check "137 silently, no report"     137    3    ""       2      "137 - -" "137 - -" "137 - -"
# A program not run as a GoogleTest one gets no report to write.
printf '%s\n' "137 ran - passed" >"$tmp/runs"; rm -f "$tmp/count"
"$run" prog.exe >/dev/null 2>&1
[ $? = 137 ] || { echo "FAIL: a program without --gtest_ options was read as a GoogleTest one"; failed=1; }
# Both streams reach their own destinations.
printf '%s\n' "0 out err" >"$tmp/runs"; rm -f "$tmp/count"
"$run" prog.exe >"$tmp/out" 2>"$tmp/err"
[ "$(cat "$tmp/out")" = out ] && [ "$(cat "$tmp/err")" = err ] ||
  { echo "FAIL: streams mixed: out '$(cat "$tmp/out")', err '$(cat "$tmp/err")'"; failed=1; }
# WINE_RUN_TRIES=1: no retry.
WINE_RUN_TRIES=1 check "no retry asked" 1 1 "" 0 "1 - -" "0 ran -"
[ $failed = 0 ] && echo "PASS: wine-run"
exit $failed
