#!/usr/bin/env bash
# The Windows Installer packages under Wine, on the display and in the Wine
# prefix that scripts/wine-test.sh set up (DISPLAY, WINEPREFIX): a silent
# install, the installed saver running, a silent removal, and nothing of
# ours left behind.
# Usage: msi_test.sh CASE MSI VERSION SAVER HOLLYMARK
#   machine  Snowmere.msi: both programs in the Windows directory, the
#            Start-menu entry for every user, SCRNSAVE.EXE untouched
#   user     Snowmere-User.msi: both programs in the user's own folder,
#            SCRNSAVE.EXE naming the installed saver and switched on
#   SAVER, HOLLYMARK: the shipped programs the package must hold
set -uo pipefail
case_=$1 msi=$2 version=$3 saver=$4 hollymark=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/wine_desktop.sh" || exit 1
: "${WINEPREFIX:?run through scripts/wine-test.sh}" "${DISPLAY:?no display}"
export WINEDEBUG=-all
tmp=$(mktemp -d)
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$msi" ] || fail "no $msi (built with wixl: scripts/install-deps.sh windows)"

. "$here/wine_lib.sh"
wine_private_start || fail "no private Wine prefix and display"
# The Add/Remove Programs entries named Snowmere. Windows Installer keeps
# them itself (Wine under HKLM for per-user installs too): both roots.
arp_keys() {
  local r
  for r in HKLM HKCU; do
    wine reg query "$r\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null | tr -d '\r' |
      awk '/^HKEY_/ { key = $0 } $1 == "DisplayName" && $3 == "Snowmere" && NF == 3 { print key }'
  done
}

desk='HKCU\Control Panel\Desktop'
wine_folders || fail "Wine gives no Windows folders: '$windir' '$local_app' '$program_data' '$app'"
winmsi=$(winepath -w "$msi" 2>/dev/null | tr -d '\r')

# Whatever the package changed is in the private prefix, which goes as a
# whole (wine_private_end).
saver_pid=
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
  rm -rf "$tmp"
  wine_private_end
}
trap cleanup EXIT

if [ "$case_" = machine ]; then
  dir=$windir menu=$machine_menu root=HKLM
else
  dir=$local_dir menu=$user_menu root=HKCU
fi
scr="$dir\\Snowmere.scr"
unix_ahead "$local_dir" "$windir\\Installer"
[ -e "$(dirname "$(unix "$local_dir")")" ] && parent_before=1 || parent_before=0
wine reg add "$desk" /v SCRNSAVE.EXE /t REG_SZ /d old /f >/dev/null
wine reg add "$desk" /v ScreenSaveActive /t REG_SZ /d 0 /f >/dev/null
cache_before=$(ls "$(unix "$windir\\Installer")" 2>/dev/null | sort)

# --- silent install -------------------------------------------------------
msiexec_run "$tmp/install.log" /i "$winmsi" /qn
rc=$?
[ "$rc" -eq 0 ] || fail "msiexec /i exit status $rc: $(cat "$tmp/install.log")"
# The Unix paths of what the install made, asked of Wine at once.
unix_ahead "$scr" "$dir\\hollymark.exe" "$menu\\Snowmere Settings.lnk" "$local_dir" "$windir\\Snowmere.scr"
cmp -s "$saver" "$(unix "$scr")" || fail "$scr is not the shipped saver"
cmp -s "$hollymark" "$(unix "$dir\\hollymark.exe")" || fail "$dir\\hollymark.exe is not the shipped hollymark"
[ -f "$(unix "$menu\\Snowmere Settings.lnk")" ] || fail "no \"Snowmere Settings\" in $menu"
python3 - "$(unix "$menu\\Snowmere Settings.lnk")" "$scr" <<'PY' || fail "the shortcut does not run the saver with /c"
import sys
data = open(sys.argv[1], "rb").read()
has = lambda s: s.encode("utf-16-le") in data or s.encode("latin-1") in data
sys.exit(0 if has(sys.argv[2]) and has("/c") else 1)
PY
arp=$(arp_keys)
[ "$(grep -c . <<<"$arp")" -eq 1 ] || fail "no single Add/Remove Programs entry: $arp"
echo "entry: $arp"
reg_values "$arp" || fail "cannot read $arp"
[ "${regv[DisplayVersion]-}" = "$version.0.0" ] || [ "${regv[DisplayVersion]-}" = "$version" ] ||
  fail "DisplayVersion: ${regv[DisplayVersion]-}"
[ "${regv[Publisher]-}" = 'The Snowmere authors' ] || fail "Publisher: ${regv[Publisher]-}"
reg_values "$desk" || fail "cannot read $desk"
v=${regv[SCRNSAVE.EXE]-} active=${regv[ScreenSaveActive]-}
echo "SCRNSAVE.EXE: $v, ScreenSaveActive: $active"
if [ "$case_" = machine ]; then
  [ ! -e "$(unix "$local_dir")" ] || fail "a per-user folder as well"
  [ "$v" = old ] || fail "an install for every user changed SCRNSAVE.EXE"
else
  [ ! -e "$(unix "$windir\\Snowmere.scr")" ] || fail "the saver in the Windows directory as well"
  [ "$v" = "$scr" ] || fail "SCRNSAVE.EXE is not the installed saver's full path"
  [ "$active" = 1 ] || fail "the chosen screen saver was left switched off"
fi

# --- the installed saver runs -----------------------------------------------
installed_saver_runs "$scr"

# --- silent removal: nothing of ours left -------------------------------------
msiexec_run "$tmp/remove.log" /x "$winmsi" /qn
rc=$?
[ "$rc" -eq 0 ] || fail "msiexec /x exit status $rc: $(cat "$tmp/remove.log")"
for f in "$scr" "$dir\\hollymark.exe" "$menu\\Snowmere Settings.lnk"; do
  [ ! -e "$(unix "$f")" ] || fail "$f left behind"
done
[ "$case_" = machine ] || [ ! -e "$(unix "$local_dir")" ] || fail "$local_dir left behind"
[ "$parent_before" = 1 ] || [ ! -e "$(dirname "$(unix "$local_dir")")" ] || fail "the Programs folder left behind"
[ -z "$(arp_keys)" ] || fail "the Add/Remove Programs entry left behind"
! has_key "$root\\Software\\Snowmere" || fail "$root\\Software\\Snowmere left behind"
[ "$(ls "$(unix "$windir\\Installer")" 2>/dev/null | sort)" = "$cache_before" ] || fail "a cached package left behind"
if [ "$case_" = user ]; then
  [ -z "$(regval "$desk" SCRNSAVE.EXE)" ] || fail "SCRNSAVE.EXE still names the removed saver"
fi
echo "PASS: msi $case_"
