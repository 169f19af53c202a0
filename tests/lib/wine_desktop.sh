#!/usr/bin/env bash
# The Wine desktop a test was given. scripts/wine-test.sh sets up several
# desktops, each a display and a Wine prefix of its own (with its own
# wineserver), so that tests which show windows or change the prefix run two
# at a time without seeing each other, and lists them in SNOWMERE_WINE_DESKTOPS: a folder with one
# folder per desktop id holding the files `display` and `prefix`. ctest hands
# each test that declares RESOURCE_GROUPS desktops:1 one desktop at a time
# (CTEST_RESOURCE_GROUP_0_DESKTOPS="id:ID,slots:1").
#
# Sourced (bash, or POSIX sh): exports DISPLAY and WINEPREFIX of that
# desktop; without one (a test that needs none, or a run by hand) it leaves
# both as they are, which is the first desktop under scripts/wine-test.sh.
# Status 1 when the desktop it was given is not there.
if [ -n "${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}" ] && [ -n "${SNOWMERE_WINE_DESKTOPS:-}" ]; then
  snowmere_desk=${CTEST_RESOURCE_GROUP_0_DESKTOPS#id:}
  snowmere_desk="$SNOWMERE_WINE_DESKTOPS/${snowmere_desk%%,*}"
  if [ -f "$snowmere_desk/display" ] && [ -f "$snowmere_desk/prefix" ]; then
    DISPLAY=$(cat "$snowmere_desk/display")
    WINEPREFIX=$(cat "$snowmere_desk/prefix")
    export DISPLAY WINEPREFIX
    unset snowmere_desk
  else
    echo "wine_desktop: no desktop at $snowmere_desk" >&2
    unset snowmere_desk
    return 1
  fi
fi
