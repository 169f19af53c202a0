#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests: no crash dialog (a crash
# fails fast instead of waiting for a click) and unmanaged windows (without a
# window manager every GUI program would otherwise wait 2 s at exit).
# Usage: scripts/wine-prefix.sh DIR
set -euo pipefail
dir=${1:?usage: wine-prefix.sh DIR}
rm -rf "$dir"
mkdir -p "$dir"
export WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 120 wineboot -i >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
timeout 60 wineserver -w
