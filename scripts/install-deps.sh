#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only the
# missing ones: quiet and quick when everything is present.
# Usage: scripts/install-deps.sh [group ...]   (groups: base, windows, xscreensaver, fuzz)
set -euo pipefail

base=(
  cmake ninja-build g++ make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libosmesa6-dev
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxinerama-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libgtk-3-dev libpng-dev libdbus-1-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick python3 twm
  xss-lock xautolock dbus-daemon dbus-bin python3-dbusmock
  libwayland-dev wayland-protocols libxkbcommon-dev
  sway swayidle grim wtype weston cage phoc xwayland systemd
  dpkg-dev lintian devscripts appstream desktop-file-utils
)
windows=(mingw-w64 wine wine64 nsis msitools wixl osslsigncode openssl python3-yaml)
xscreensaver=(xscreensaver xscreensaver-gl)
fuzz=(clang libfuzzer-14-dev)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(base)

want=()
for g in "${groups[@]}"; do
  case "$g" in
    base) want+=("${base[@]}") ;;
    windows) want+=("${windows[@]}") ;;
    xscreensaver) want+=("${xscreensaver[@]}") ;;
    fuzz) want+=("${fuzz[@]}") ;;
    *) echo "install-deps: unknown group '$g'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
