#!/usr/bin/env bash
# What a distribution checks before it takes the programs in, without making
# the package: the licence, the AppStream metainfo, the desktop entry and its
# icon, and the manual pages against the programs' own --help.
# Usage: metadata_test.sh CASE SOURCE_DIR BUILD_DIR SNOWMERE HOLLYMARK
#   licence    LICENSE, --version of both programs and the package's
#              copyright file name the same copyright and licence
#   appstream  the metainfo passes appstreamcli (pedantic, strict), also in
#              an installed tree with the desktop entry and icons
#   desktop    the installed desktop entry passes desktop-file-validate and
#              names an icon installed at every hicolor size
#   manpages   the options of --help, the manual pages and XScreenSaver's
#              settings description are the same
set -uo pipefail
case_=$1 SRC=$2 BUILD=$3 SNOWMERE=$4 HOLLYMARK=$5
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d /tmp/snowmere-meta-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
METAINFO="$SRC/packaging/appstream/io.github.snowmere.snowmere.metainfo.xml"

# The build installed as the package has it (under /usr) into $tmp/stage.
stage() {
  DESTDIR="$tmp/stage" cmake --install "$BUILD" --prefix /usr --component Unspecified >"$tmp/install.log" 2>&1 ||
    fail "install: $(cat "$tmp/install.log")"
}

# The option words of a text: --name, and -h.
options() { grep -oE '(^|[][ ,(|])(--[a-z0-9][a-z0-9-]*|-h)\b' | sed 's/^[][ ,(|]//' | sort -u; }
# A manual page as plain text for options(): \- is -, font changes go.
man_text() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"; }

case "$case_" in
  licence)
    line=$(grep -m1 '^Copyright' "$SRC/LICENSE")
    [ "$line" = "Copyright (c) 2026 the Snowmere authors" ] || fail "LICENSE: $line"
    grep -q '^MIT License$' "$SRC/LICENSE" && grep -q 'Permission is hereby granted, free of charge' "$SRC/LICENSE" ||
      fail "LICENSE is not the MIT licence"
    for p in "$SNOWMERE" "$HOLLYMARK"; do
      out=$("$p" --version) || fail "$p --version: status $?"
      [ "$(sed -n 2p <<<"$out")" = "$line" ] || fail "$(basename "$p") --version: $out"
      sed -n 3p <<<"$out" | grep -q '^MIT licence' || fail "$(basename "$p") --version names no licence: $out"
    done
    # The package's copyright file: ours under Expat (SPDX: MIT), no
    # reservation left, every file from elsewhere listed.
    c="$SRC/packaging/deb/copyright"
    awk '/^Files: \*$/ { f = 1; next } f && /^Copyright:/ { sub(/^Copyright: /, ""); print; exit }' "$c" >"$tmp/ours"
    [ "Copyright (c) $(cat "$tmp/ours")" = "$line" ] || fail "copyright: Files: * has 'Copyright: $(cat "$tmp/ours")'"
    ! grep -qi 'redistributed\|all rights reserved' "$c" || fail "copyright still reserves rights"
    for f in $(cd "$SRC" && grep -rl --include='*.xml' '<copyright>' data packaging platform saver tests tools | sort); do
      grep -qxF "Files: $f" "$c" || fail "copyright does not list $f, which has a licence of its own"
    done
    grep -q '<project_license>MIT</project_license>' "$METAINFO" || fail "metainfo: project licence"
    ;;

  appstream)
    command -v appstreamcli >/dev/null || fail "appstreamcli is missing (Debian package appstream)"
    appstreamcli validate --pedantic --strict --no-net --explain "$METAINFO" || fail "appstreamcli validate"
    # The release list starts with this build's version.
    version=$("$SNOWMERE" --version | head -1 | cut -d' ' -f2)
    grep -m1 '<release ' "$METAINFO" | grep -qF "version=\"$version\"" || fail "metainfo: no release $version first"
    stage
    [ -f "$tmp/stage/usr/share/metainfo/$(basename "$METAINFO")" ] || fail "the metainfo is not installed"
    appstreamcli validate-tree --pedantic --strict --no-net --explain "$tmp/stage" || fail "appstreamcli validate-tree"
    ;;

  desktop)
    command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (Debian package desktop-file-utils)"
    stage
    entry="$tmp/stage/usr/share/applications/snowmere-settings.desktop"
    out=$(desktop-file-validate "$entry" 2>&1)
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -n "$icon" ] && [ "${icon#*/}" = "$icon" ] || fail "Icon=$icon is not a theme icon name"
    for s in 16 24 32 48 64 128 256; do
      png="$tmp/stage/usr/share/icons/hicolor/${s}x${s}/apps/$icon.png"
      [ -f "$png" ] || fail "no ${s}x${s} icon $icon"
      # Width and height from the PNG header, and an alpha channel.
      size=$(od -An -tu1 -j16 -N10 "$png" | awk '{ print $1*2^24+$2*2^16+$3*256+$4 "x" $5*2^24+$6*2^16+$7*256+$8 " " $10 }')
      [ "$size" = "${s}x${s} 6" ] || fail "$png: ${size% *} colour type ${size#* } (want ${s}x${s}, RGBA)"
    done
    ;;

  manpages)
    mandir="$SRC/packaging/man"
    "$SNOWMERE" --help >"$tmp/help" || fail "snowmere --help: status $?"
    options <"$tmp/help" >"$tmp/help.opts"
    man_text "$mandir/snowmere.6" >"$tmp/man"
    options <"$tmp/man" >"$tmp/man.opts"
    diff -u "$tmp/help.opts" "$tmp/man.opts" || fail "the options of snowmere --help (-) and snowmere(6) (+) differ"
    for mode in /s /c /p; do
      grep -q "^  $mode\b" "$tmp/help" || fail "snowmere --help lacks $mode"
      grep -qE "^\.B[IR]* \"?$mode\b" "$tmp/man" || fail "snowmere(6) lacks $mode"
    done
    for section in 'EXIT STATUS' ENVIRONMENT FILES; do
      grep -qxE "\.SH \"?$section\"?" "$mandir/snowmere.6" || fail "snowmere(6) has no $section section"
      grep -qxE "\.SH \"?$section\"?" "$mandir/hollymark.1" || fail "hollymark(1) has no $section section"
    done
    # Every argument XScreenSaver's settings may pass is one both document
    # (a slider's value, "%", is no option).
    grep -oE 'arg(-set|-unset)?="[^"]*"' "$SRC/data/snowmere.xml" | sed 's/^[^"]*"//; s/"$//' | tr ' ' '\n' |
      grep -v '^%$' | grep . | sort -u >"$tmp/xml.opts"
    [ -s "$tmp/xml.opts" ] || fail "no arguments found in data/snowmere.xml"
    missing=$(comm -23 "$tmp/xml.opts" "$tmp/help.opts")
    [ -z "$missing" ] || fail "XScreenSaver's description passes $missing, which snowmere --help and snowmere(6) do not list"

    "$HOLLYMARK" --help >"$tmp/hhelp" || fail "hollymark --help: status $?"
    options <"$tmp/hhelp" >"$tmp/hhelp.opts"
    man_text "$mandir/hollymark.1" | options >"$tmp/hman.opts"
    diff -u "$tmp/hhelp.opts" "$tmp/hman.opts" || fail "the options of hollymark --help (-) and hollymark(1) (+) differ"
    echo "snowmere: $(tr '\n' ' ' <"$tmp/help.opts")"
    echo "hollymark: $(tr '\n' ' ' <"$tmp/hhelp.opts")"
    ;;

  *)
    echo "unknown case $case_" >&2
    exit 2
    ;;
esac
echo "PASS: $case_"
