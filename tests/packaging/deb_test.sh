#!/usr/bin/env bash
# The Debian package, made from the Linux build as `make deb` makes it.
# Usage: deb_test.sh CASE BUILD_DIR VERSION SCREENSHOT_DIR
#   build     makes snowmere_VERSION_amd64.deb in BUILD_DIR/packaging
#   contents  its files are the install layout under /usr plus the Debian
#             files; control fields, stripped and hardened programs
#             (hardening-check), the desktop entry, the copyright file,
#             the systemd user unit (systemd-analyze verify)
#   lintian   no tag at all (errors, warnings, info, pedantic, experimental)
#   install   (CI only: root on a throwaway machine) apt-get install, the
#             installed saver and hollymark under Xvfb, then purge: nothing left
set -uo pipefail
case_=$1 BUILD=$2 VERSION=$3 SHOTS=$4
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$BUILD/packaging"
DEB="$DIR/snowmere_${VERSION}_amd64.deb"
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d /tmp/snowmere-deb-XXXXXX)
cleanups=()
trap 'for c in "${cleanups[@]}"; do eval "$c"; done; rm -rf "$tmp"' EXIT

# The package's files and links as ./usr/... paths, sorted (no directories).
deb_files() { dpkg-deb --fsys-tarfile "$DEB" | tar -t | grep -v '/$' | sort; }

if [ "$case_" != build ]; then
  [ -f "$DEB" ] || fail "no package at $DEB (the build case makes it)"
fi

case "$case_" in
  build)
    rm -f "$DEB"
    cpack --config "$DIR/CPackDeb.cmake" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
    rm -rf "$DIR/_CPack_Packages"
    [ -f "$DEB" ] || { cat "$tmp/cpack.log"; fail "cpack wrote no $DEB"; }
    echo "package: $DEB, $(stat -c %s "$DEB") bytes"
    ;;

  contents)
    # What `make install PREFIX=/usr` puts in place (the manual pages
    # compressed), plus the copyright file and changelog Debian asks for.
    DESTDIR="$tmp/stage" cmake --install "$BUILD" --prefix /usr --component Unspecified >"$tmp/install.log" 2>&1 ||
      fail "install: $(cat "$tmp/install.log")"
    {
      (cd "$tmp/stage" && find . ! -type d) | sed -E 's|^(\./usr/share/man/man[0-9]/.*\.[0-9])$|\1.gz|'
      printf './usr/share/%s\n' doc/snowmere/copyright doc/snowmere/changelog.gz
    } | sort >"$tmp/expected"
    for f in man/man6/snowmere.6.gz man/man1/hollymark.1.gz man/man1/snowmere-capture.1.gz \
             metainfo/io.github.snowmere.snowmere.metainfo.xml icons/hicolor/16x16/apps/snowmere.png \
             icons/hicolor/256x256/apps/snowmere.png; do
      grep -qxF "./usr/share/$f" "$tmp/expected" || fail "the install lacks usr/share/$f"
    done
    deb_files >"$tmp/actual"
    diff -u "$tmp/expected" "$tmp/actual" || fail "the package's files differ from the install layout (- expected, + packaged)"

    # The idle start's systemd user unit: the installed saver, and a unit
    # systemd takes (its swayidle must be installed for that check).
    unit="$tmp/stage/usr/lib/systemd/user/snowmere-idle.service"
    grep -qxF 'ExecStart=/usr/bin/swayidle -w timeout 300 "/usr/bin/snowmere /s &" resume "/usr/bin/snowmere --end-saver"' \
      "$unit" || fail "the idle start's unit: $(grep ExecStart "$unit" 2>&1)"
    if command -v systemd-analyze >/dev/null && [ -x /usr/bin/swayidle ]; then
      mkdir -m 700 "$tmp/run"
      XDG_RUNTIME_DIR="$tmp/run" systemd-analyze --user verify --man=no "$unit" >"$tmp/verify" 2>&1 ||
        fail "systemd-analyze verify: $(cat "$tmp/verify")"
    fi

    # Control fields; Depends comes from the programs' shared libraries.
    field() { dpkg-deb -f "$DEB" "$1"; }
    [ "$(field Package)" = snowmere ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version), the build is $VERSION"
    [ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
    deps=$(field Depends)
    echo "Depends: $deps"
    for lib in libc6 libstdc++6 libx11-6 libgtk-3-0 libpng16-16 libfreetype6 libfontconfig1 libxrandr2 libxinerama1 \
        libxext6 libegl1 libwayland-egl1 libxkbcommon0; do
      [[ ", $deps," == *", $lib "* || ", $deps," == *", $lib,"* ]] || fail "Depends lacks $lib"
    done
    # The battery's library, loaded only when needed and not needed to draw,
    # is recommended; the clock's (loaded the same way) are in Depends above.
    recs=$(field Recommends)
    echo "Recommends: $recs"
    [[ ", $recs," == *", libdbus-1-3,"* ]] || fail "Recommends lacks libdbus-1-3"

    dpkg-deb -x "$DEB" "$tmp/root"
    # Owned by root, no file writable by others.
    bad=$(dpkg-deb --fsys-tarfile "$DEB" | tar -tv | awk '$2 != "root/root" || (substr($1, 1, 1) != "l" && substr($1, 9, 1) == "w")')
    [ -z "$bad" ] || fail "owner or mode: $bad"
    for p in usr/libexec/xscreensaver/snowmere usr/bin/hollymark usr/bin/snowmere-capture; do
      [ -x "$tmp/root/$p" ] || fail "$p is not executable"
    done
    # The dialogs' GTK module, which only the settings mode and hollymark's
    # message boxes load: a plain shared object, not executable.
    mod=usr/lib/snowmere/modules/libsnowmere-gtk.so
    [ "$(stat -c %a "$tmp/root/$mod" 2>/dev/null)" = 644 ] || fail "$mod: $(ls -l "$tmp/root/$mod" 2>&1)"
    readelf -d "$tmp/root/$mod" | grep -q 'NEEDED.*libgtk-3' || fail "$mod does not link GTK"
    ! readelf -d "$tmp/root/usr/libexec/xscreensaver/snowmere" | grep -q 'NEEDED.*lib\(gtk\|gdk\)-3' ||
      fail "the saver links GTK itself"
    linked=$(readelf -d "$tmp/root/usr/libexec/xscreensaver/snowmere" |
      grep -o 'lib\(dbus-1\|freetype\|fontconfig\|Xrandr\|Xinerama\|Xext\|EGL\|wayland-egl\|xkbcommon\)[^]]*' || true)
    [ -z "$linked" ] || fail "the saver links what it should load when needed: $linked"
    for p in usr/libexec/xscreensaver/snowmere usr/bin/hollymark usr/bin/snowmere-capture $mod; do
      ! readelf -S "$tmp/root/$p" | grep -qE '\.(symtab|debug_info)' || fail "$p is not stripped"
    done
    # Built with the distributions' hardening: PIE, stack protector,
    # fortified libc calls, read-only relocations, immediate binding. Not
    # control-flow protection: this system's C runtime objects carry no such
    # mark, so no program linked here can have it, and its own packages are
    # not built with it.
    # The module's only fortifiable calls are the standard library's inlined
    # copies (memcpy, memmove, memset) of sizes the compiler cannot bound.
    for p in usr/libexec/xscreensaver/snowmere usr/bin/hollymark usr/bin/snowmere-capture $mod; do
      nofortify=
      [ "$p" != "$mod" ] || nofortify=--nofortify
      hardening-check --nocfprotection $nofortify "$tmp/root/$p" >"$tmp/hardening" 2>&1 ||
        { cat "$tmp/hardening"; fail "hardening-check $p"; }
      cat "$tmp/hardening"
    done
    [ "$(readlink "$tmp/root/usr/bin/snowmere")" = ../libexec/xscreensaver/snowmere ] ||
      fail "usr/bin/snowmere: $(ls -l "$tmp/root/usr/bin/snowmere")"
    grep -qxF 'Exec=/usr/bin/snowmere -config' "$tmp/root/usr/share/applications/snowmere-settings.desktop" ||
      fail "desktop entry: $(cat "$tmp/root/usr/share/applications/snowmere-settings.desktop")"
    grep -q '^License: Expat$' "$tmp/root/usr/share/doc/snowmere/copyright" ||
      fail "copyright: $(head -12 "$tmp/root/usr/share/doc/snowmere/copyright")"
    zcat "$tmp/root/usr/share/doc/snowmere/changelog.gz" | head -1 | grep -q "^snowmere ($VERSION) " ||
      fail "changelog: $(zcat "$tmp/root/usr/share/doc/snowmere/changelog.gz" | head -1)"
    # Manual pages that format without a complaint.
    for m in "$tmp"/root/usr/share/man/man*/*.gz; do
      out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$m" 2>&1 >/dev/null)
      [ -z "$out" ] || fail "$(basename "$m"): $out"
    done
    ;;

  lintian)
    lintian --info --display-info --pedantic --display-experimental "$DEB" >"$tmp/lintian" 2>&1
    rc=$?
    grep -v 'running with root privileges' "$tmp/lintian"
    [ "$rc" -le 1 ] || fail "lintian did not run (status $rc)"
    # Info and pedantic tags count too: the package has none, and one that
    # comes must be fixed or overridden with its reason.
    ! grep -qE '^[EWIPX]: ' "$tmp/lintian" || fail "lintian reports tags"
    ;;

  install)
    if [ -z "${CI:-}" ]; then
      echo "SKIP: installing the package needs a throwaway machine: set CI=1 (as root) to run it"
      exit 77
    fi
    [ "$(id -u)" -eq 0 ] || fail "CI is set but this is not root: apt-get install needs it"
    ! dpkg -s snowmere >/dev/null 2>&1 || fail "snowmere is installed already; this test would purge it"
    export DEBIAN_FRONTEND=noninteractive
    cleanups+=('dpkg -s snowmere >/dev/null 2>&1 && apt-get purge -y -qq snowmere >/dev/null 2>&1')
    cp "$DEB" "$tmp/"
    (cd "$tmp" && apt-get install -y -qq --no-install-recommends "./$(basename "$DEB")") >"$tmp/apt.log" 2>&1 ||
      fail "apt-get install: $(cat "$tmp/apt.log")"
    dpkg -L snowmere | sort >"$tmp/listed"
    missing=$(while read -r f; do [ -e "$f" ] || [ -L "$f" ] || echo "$f"; done <"$tmp/listed")
    [ -z "$missing" ] || fail "listed but not installed: $missing"
    for f in $(deb_files | sed 's|^\.||'); do grep -qxF "$f" "$tmp/listed" || fail "$f is not in dpkg -L"; done
    [ "$(readlink -f /usr/bin/snowmere)" = /usr/libexec/xscreensaver/snowmere ] || fail "/usr/bin/snowmere: $(ls -l /usr/bin/snowmere)"

    (
      . "$HERE/../lib/xvfb.sh"
      export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config"
      mkdir -p "$XDG_CONFIG_HOME"
      # The installed saver in screen saver mode: snow and coloured bodies on
      # black.
      /usr/bin/snowmere /s >"$E2E_TMP/saver.log" 2>&1 &
      saver=$!
      STOP_PIDS+=("$saver")
      wait_window '^FPS: ' >/dev/null
      ok=
      for _ in 1 2 3 4 5 6 7 8 9 10; do
        import -window root -depth 8 "ppm:$E2E_TMP/shot.ppm"
        eval "$(python3 "$HERE/../win32/probe.py" "$E2E_TMP/shot.ppm" 0 0 800 600 | tr ' ' '\n')"
        echo "scene: total=$total black=$black snow=$snow colour=$colour"
        if [ $((black * 10)) -gt $((total * 7)) ] && [ "$snow" -ge 20 ] && [ "$colour" -ge 50 ]; then ok=1; break; fi
        sleep 1
      done
      screenshot "$SHOTS/deb-installed-saver.png"
      [ -n "$ok" ] || fail "no snow and coloured bodies on black (see $SHOTS/deb-installed-saver.png)"
      xdotool key a
      wait_exit "$saver" 10

      # The settings mode finds the installed dialog module.
      /usr/bin/snowmere /c >"$E2E_TMP/config.log" 2>&1 &
      config=$!
      STOP_PIDS+=("$config")
      wait_window '^Settings$' >/dev/null
      grep -q '/usr/lib/snowmere/modules/libsnowmere-gtk.so' "/proc/$config/maps" ||
        fail "the settings dialog is shown without the installed module"
      kill "$config"
      wait_exit "$config" 10

      # --help, once the program has it; until then it starts the saver,
      # which the time limit ends.
      timeout -k 2 5 /usr/bin/snowmere --help >"$E2E_TMP/help" 2>&1
      rc=$?
      if grep -qi 'usage' "$E2E_TMP/help"; then
        [ "$rc" -eq 0 ] || fail "snowmere --help: status $rc"
        grep -q '/s' "$E2E_TMP/help" || fail "snowmere --help names no /s: $(cat "$E2E_TMP/help")"
        echo "snowmere --help: $(head -1 "$E2E_TMP/help")"
      else
        echo "snowmere --help: no usage text (status $rc); the program has no --help yet"
      fi

      # hollymark finds the saver in the installed tree.
      /usr/bin/hollymark >"$E2E_TMP/hollymark.log" 2>&1 || fail "hollymark: status $?: $(cat "$E2E_TMP/hollymark.log")"
      grep -qxF '"SCRNSAVE.EXE"="/usr/libexec/xscreensaver/snowmere"' "$XDG_CONFIG_HOME/snowmere/registry.reg" ||
        fail "hollymark stored: $(grep SCRNSAVE "$XDG_CONFIG_HOME/snowmere/registry.reg")"
      w=$(wait_window '^FPS: ')
      xdotool key --window "$w" Escape
      eventually 10 sh -c '! xdotool search --name "^FPS: " >/dev/null 2>&1' || fail "the saver hollymark started did not end on Escape"
    ) || exit 1

    apt-get purge -y -qq snowmere >"$tmp/apt.log" 2>&1 || fail "apt-get purge: $(cat "$tmp/apt.log")"
    ! dpkg -s snowmere >/dev/null 2>&1 || fail "still known to dpkg after the purge"
    # Every file gone; directories only where another package owns them.
    while read -r f; do
      if [ -d "$f" ] && [ ! -L "$f" ]; then
        dpkg -S "$f" >/dev/null 2>&1 || fail "directory $f left behind"
      elif [ -e "$f" ] || [ -L "$f" ]; then
        fail "$f left behind"
      fi
    done <"$tmp/listed"
    echo "installed $(grep -c . "$tmp/listed") paths, purged all"
    ;;

  *)
    echo "unknown case $case_" >&2
    exit 2
    ;;
esac
echo "PASS: deb $case_"
