#!/usr/bin/env bash
# Snowmere-Setup.exe under Wine, on the display and in the Wine prefix that
# scripts/wine-test.sh set up (DISPLAY, WINEPREFIX).
# Usage: setup_test.sh CASE SETUP VERSION SAVER HOLLYMARK TOOL
#   SAVER, HOLLYMARK: the shipped (stripped) programs; TOOL: e2e_tool
#   machine  silent install with administrator rights (Wine's user has them):
#            the programs in the Windows directory, the Start-menu entry for
#            every user and the HKLM Add/Remove Programs entry; SCRNSAVE.EXE
#            untouched; the installed saver runs /s; the user then picks it;
#            the uninstaller's confirmation names the files where they are,
#            and a silent uninstall removes every file and key, SCRNSAVE.EXE
#            included
#   user     silent install /CurrentUser with the screen saver switched off:
#            the programs in the user's own folder, SCRNSAVE.EXE set to the
#            full path and the screen saver switched on, HKCU entries; the
#            installed hollymark finds the saver beside itself; the user then
#            picks another saver, which the uninstall keeps
set -uo pipefail
case_=$1 setup=$2 version=$3 saver=$4 hollymark=$5 tool=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/wine_desktop.sh" || exit 1
: "${WINEPREFIX:?run through scripts/wine-test.sh}" "${DISPLAY:?no display}"
export WINEDEBUG=-all
tmp=$(mktemp -d)
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$setup" ] || fail "no $setup (built with makensis: scripts/install-deps.sh windows)"

. "$here/wine_lib.sh"
wine_private_start || fail "no private Wine prefix and display"

desk='HKCU\Control Panel\Desktop'
arp='Software\Microsoft\Windows\CurrentVersion\Uninstall\Snowmere'
wine_folders || fail "Wine gives no Windows folders: '$windir' '$local_app' '$program_data' '$app'"
machine_dir='C:\Program Files\Snowmere'

# Whatever the installer changed is in the private prefix, which goes as a
# whole (wine_private_end).
saver_pid=
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
  rm -rf "$tmp"
  wine_private_end
}
trap cleanup EXIT

if [ "$case_" = machine ]; then
  root=HKLM other=HKCU dir=$windir inst=$machine_dir menu=$machine_menu args=(/S)
else
  root=HKCU other=HKLM dir=$local_dir inst=$local_dir menu=$user_menu args=(/S /CurrentUser)
fi
scr="$dir\\Snowmere.scr"

# --- install --------------------------------------------------------------
wine reg add "$desk" /v SCRNSAVE.EXE /t REG_SZ /d old /f >/dev/null
wine "$tool" screensaver-active-set 0 || fail "could not switch the screen saver off"
[ -e "$(dirname "$(unix "$local_dir")")" ] && parent_before=1 || parent_before=0
start=$SECONDS
timeout -k 5 120 wine "$setup" "${args[@]}" >"$tmp/setup.log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "setup exit status $rc: $(cat "$tmp/setup.log")"
echo "installed in $((SECONDS - start)) s"
# The Unix paths of what the install made, asked of Wine at once.
unix_ahead "$scr" "$dir\\hollymark.exe" "$inst\\uninstall.exe" "$inst" "$local_dir" "$windir\\Snowmere.scr" \
  "$menu\\Snowmere Settings.lnk"

cmp -s "$saver" "$(unix "$scr")" || fail "$scr is not the shipped saver"
cmp -s "$hollymark" "$(unix "$dir\\hollymark.exe")" || fail "$dir\\hollymark.exe is not the shipped hollymark"
for f in "$scr" "$dir\\hollymark.exe"; do
  ! x86_64-w64-mingw32-objdump -h "$(unix "$f")" | grep -q '\.debug_' || fail "$f carries debug sections"
done
[ -f "$(unix "$inst\\uninstall.exe")" ] || fail "no $inst\\uninstall.exe"
if [ "$case_" = machine ]; then
  [ ! -e "$(unix "$local_dir")" ] || fail "a per-user folder as well"
else
  [ ! -e "$(unix "$windir\\Snowmere.scr")" ] || fail "the saver in the Windows directory as well"
fi

# The Start-menu entry runs the installed saver with /c.
lnk=$(unix "$menu\\Snowmere Settings.lnk")
[ -f "$lnk" ] || fail "no \"Snowmere Settings\" in $menu"
python3 - "$lnk" "$scr" <<'EOF' || fail "the shortcut does not run the saver with /c"
import sys
data = open(sys.argv[1], "rb").read()
target = sys.argv[2]
has = lambda s: s.encode("utf-16-le") in data or s.encode("latin-1") in data
sys.exit(0 if has(target) and has("/c") else 1)
EOF

# Add/Remove Programs, under HKLM or HKCU by the mode; none in the other.
key="$root\\$arp"
reg_values "$key" || fail "no $key"
! has_key "$other\\$arp" || fail "an entry under $other as well"
[ "${regv[DisplayName]-}" = Snowmere ] || fail "DisplayName: ${regv[DisplayName]-}"
[ "${regv[DisplayVersion]-}" = "$version" ] || fail "DisplayVersion: ${regv[DisplayVersion]-}"
[ "${regv[DisplayIcon]-}" = "$scr,0" ] || fail "DisplayIcon: ${regv[DisplayIcon]-}"
[ "${regv[Publisher]-}" = 'The Snowmere authors' ] || fail "Publisher: ${regv[Publisher]-}"
[ "${regv[URLInfoAbout]-}" = 'https://snowmere.example.org' ] || fail "URLInfoAbout: ${regv[URLInfoAbout]-}"
[ -n "${regv[HelpLink]-}" ] || fail "no HelpLink"
[ "${regv[UninstallString]-}" = "\"$inst\\uninstall.exe\"" ] || fail "UninstallString: ${regv[UninstallString]-}"
# The size shown is what lies on the disk: both programs and the uninstaller.
kb=$((${regv[EstimatedSize]:-0}))
bytes=$(($(stat -c %s "$(unix "$scr")") + $(stat -c %s "$(unix "$dir\\hollymark.exe")") + $(stat -c %s "$(unix "$inst\\uninstall.exe")")))
echo "EstimatedSize: $kb KB (installed: $bytes bytes)"
[ "$kb" -eq $(((bytes + 1023) / 1024)) ] || fail "EstimatedSize $kb KB for $bytes bytes installed"

v=$(regval "$desk" SCRNSAVE.EXE)
active=$(wine "$tool" screensaver-active | tr -d '\r')
echo "SCRNSAVE.EXE: $v, active: $active"
if [ "$case_" = machine ]; then
  [ "$v" = old ] || fail "an install for every user changed SCRNSAVE.EXE"
  [ "$active" = 0 ] || fail "an install for every user switched the user's screen saver on"
else
  [ "$v" = "$scr" ] || fail "SCRNSAVE.EXE is not the installed saver's full path"
  [ "$active" = 1 ] || fail "the chosen screen saver was left switched off"
fi

# --- the installed saver runs --------------------------------------------
if [ "$case_" = machine ]; then
  installed_saver_runs "$scr" setup-installed-saver.png
  # The user picks it in the display settings.
  wine reg add "$desk" /v SCRNSAVE.EXE /t REG_SZ /d "$scr" /f >/dev/null
else
  # The installed hollymark finds the saver beside itself (the Windows
  # directory has none), chooses it and starts it.
  wine reg add "$desk" /v SCRNSAVE.EXE /t REG_SZ /d old /f >/dev/null
  timeout -k 5 60 wine "$dir\\hollymark.exe" >"$tmp/hollymark.log" 2>&1
  rc=$?
  [ "$rc" -eq 0 ] || fail "the installed hollymark: exit status $rc"
  [ "$(regval "$desk" SCRNSAVE.EXE)" = "$scr" ] || fail "hollymark chose $(regval "$desk" SCRNSAVE.EXE)"
  for _ in $(seq 120); do xdotool search --onlyvisible --name '^FPS: ' >/dev/null 2>&1 && break; sleep 0.25; done
  w=$(xdotool search --onlyvisible --name '^FPS: ' 2>/dev/null | head -1)
  [ -n "$w" ] || fail "the installed hollymark started no saver"
  xdotool key Escape
  for _ in $(seq 40); do xdotool search --name '^FPS: ' >/dev/null 2>&1 || break; sleep 0.25; done
  ! xdotool search --name '^FPS: ' >/dev/null 2>&1 || fail "the started saver did not close on Escape"
  # The user picks another saver meanwhile.
  wine reg add "$desk" /v SCRNSAVE.EXE /t REG_SZ /d 'C:\windows\other.scr' /f >/dev/null
fi

# --- the uninstaller's confirmation -------------------------------------------
# It names the files where this install put them; cancelled, nothing goes.
timeout -k 5 60 wine "$inst\\uninstall.exe" >"$tmp/confirm.log" 2>&1 &
for _ in $(seq 120); do xdotool search --onlyvisible --name 'Snowmere Uninstall' >/dev/null 2>&1 && break; sleep 0.25; done
w=$(xdotool search --onlyvisible --name 'Snowmere Uninstall' 2>/dev/null | head -1)
[ -n "$w" ] || fail "no uninstaller window"
sleep 0.5
title=$(xdotool getwindowname "$w")
texts=$(wine "$tool" texts "$title" 2>/dev/null | tr -d '\r')
echo "confirmation: $texts"
for f in "$scr" "$dir\\hollymark.exe" "$inst\\uninstall.exe"; do
  grep -qiF "$f" <<<"$texts" || fail "the confirmation does not name $f"
done
xdotool key --window "$w" Escape
for _ in $(seq 60); do xdotool search --onlyvisible --name 'Snowmere Uninstall' >/dev/null 2>&1 || break; sleep 0.25; done
! xdotool search --onlyvisible --name 'Snowmere Uninstall' >/dev/null 2>&1 || fail "the uninstaller did not close on Escape"
[ -f "$(unix "$scr")" ] || fail "a cancelled uninstall removed the saver"

# --- silent uninstall -------------------------------------------------------
# The uninstaller runs from a copy in the temporary folder and returns at
# once: wait for its work to be done.
start=$SECONDS
timeout -k 5 60 wine "$inst\\uninstall.exe" /S >"$tmp/uninstall.log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "uninstaller exit status $rc: $(cat "$tmp/uninstall.log")"
inst_unix=$(unix "$inst")
[ -n "$inst_unix" ] || fail "winepath gives no Unix path for $inst"
for _ in $(seq 480); do
  [ ! -e "$inst_unix" ] && ! has_key "$key" && break
  sleep 0.25
done
echo "uninstalled in $((SECONDS - start)) s"
for f in "$scr" "$dir\\hollymark.exe" "$inst\\uninstall.exe" "$menu\\Snowmere Settings.lnk"; do
  [ ! -e "$(unix "$f")" ] || fail "$f left behind"
done
[ ! -e "$(unix "$inst")" ] || fail "$inst left behind: $(ls "$(unix "$inst")")"
[ "$parent_before" = 1 ] || [ ! -e "$(dirname "$(unix "$local_dir")")" ] || fail "the setup's Programs folder left behind"
! has_key "$key" || fail "$key left behind"
if [ "$case_" = machine ]; then
  ! has_value "$desk" SCRNSAVE.EXE || fail "SCRNSAVE.EXE still names the removed saver: $(regval "$desk" SCRNSAVE.EXE)"
else
  [ "$(regval "$desk" SCRNSAVE.EXE)" = 'C:\windows\other.scr' ] || fail "the user's other saver was unset: $(regval "$desk" SCRNSAVE.EXE)"
fi
echo "PASS: setup $case_"
