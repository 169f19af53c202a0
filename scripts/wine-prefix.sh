#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests: no crash dialog (a crash
# fails fast instead of waiting for a click) and unmanaged windows (without a
# window manager every GUI program would otherwise wait 2 s at exit).
# With --copy, copies a prefix: Wine's own
# DLLs, nine tenths of a prefix and never written by the tests, are shared
# as hard links where both are on one file system; the rest is copied.
# Usage: scripts/wine-prefix.sh DIR
#        scripts/wine-prefix.sh --copy FROM DIR
set -euo pipefail
if [ "${1:-}" = --copy ]; then
  from=${2:?usage: wine-prefix.sh --copy FROM DIR} dir=${3:?usage: wine-prefix.sh --copy FROM DIR}
  rm -rf "$dir"
  mkdir -p "$dir"
  shared=()
  for d in system32 syswow64 winsxs; do
    if [ -d "$from/drive_c/windows/$d" ]; then shared+=("$d"); fi
  done
  tar -C "$from" "${shared[@]/#/--exclude=./drive_c/windows/}" -cf - . | tar -C "$dir" -xpf -
  for d in "${shared[@]}"; do
    cp -al "$from/drive_c/windows/$d" "$dir/drive_c/windows/" 2>/dev/null ||
      { rm -rf "$dir/drive_c/windows/$d"; cp -a "$from/drive_c/windows/$d" "$dir/drive_c/windows/"; }
  done
  exit 0
fi
dir=${1:?usage: wine-prefix.sh DIR}
rm -rf "$dir"
mkdir -p "$dir"
export WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 120 wineboot -i >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
timeout 60 wineserver -w
