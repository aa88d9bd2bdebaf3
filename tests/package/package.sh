#!/usr/bin/env bash
# Installing and packaging: `cmake --install` lays out the files a desktop
# expects, each passes its validator, `cpack -G DEB` makes a package that
# lintian passes without errors, and the intro unpacked from that package
# runs in the X server until Escape.
# usage: package.sh BUILD_DIR VERSION WORKDIR
set -u
build="$1"; version="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# The installed tree.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" "[ $? -eq 0 ]"
expected="bin/kvvn-capture
games/kvvn
share/applications/kvvn.desktop
share/doc/kvvn/changelog.gz
share/doc/kvvn/copyright
share/icons/hicolor/128x128/apps/kvvn.png
share/icons/hicolor/16x16/apps/kvvn.png
share/icons/hicolor/24x24/apps/kvvn.png
share/icons/hicolor/256x256/apps/kvvn.png
share/icons/hicolor/32x32/apps/kvvn.png
share/icons/hicolor/48x48/apps/kvvn.png
share/icons/hicolor/64x64/apps/kvvn.png
share/man/man1/kvvn-capture.1.gz
share/man/man6/kvvn.6.gz
share/metainfo/org.drovanquist.kvvn.metainfo.xml"
check "it installs exactly the programs, desktop entry, icons, metadata, manuals and licence" \
  "[ \"\$(cd $work/prefix && find . -type f | sed 's|^\./||' | LC_ALL=C sort)\" = \"\$expected\" ]"
for size in 16 24 32 48 64 128 256; do
  check "the ${size}px icon is a ${size}x${size} PNG" \
    "[ \"\$(identify -format '%wx%h %m' $work/prefix/share/icons/hicolor/${size}x${size}/apps/kvvn.png)\" = '${size}x${size} PNG' ]"
done

# Validators. man --warnings reports groff's own complaints on stderr.
check "desktop-file-validate passes" \
  "desktop-file-validate $work/prefix/share/applications/kvvn.desktop"
check "appstreamcli validate --no-net passes" \
  "appstreamcli validate --no-net $work/prefix/share/metainfo/org.drovanquist.kvvn.metainfo.xml >$work/as.log 2>&1"
for page in man6/kvvn.6.gz man1/kvvn-capture.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$work/prefix/share/man/$page" \
    >"$work/man.out" 2>"$work/man.err"; rc=$?
  check "man -l renders $page without warnings" \
    "[ $rc -eq 0 ] && [ ! -s $work/man.err ] && grep -q '^NAME' $work/man.out"
done
check "the manual page names this version" \
  "zcat $work/prefix/share/man/man6/kvvn.6.gz | grep -q 'kvvn $version'"

# The Debian package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1
deb="$work/deb/kvvn_${version}_$(dpkg --print-architecture).deb"
check "cpack makes $(basename "$deb")" "[ -f $deb ]"
depends="$(dpkg-deb -f "$deb" Depends 2>/dev/null)"
for lib in libc6 libsdl2-2.0-0 libopenmpt0 libfreetype6 libfontconfig1 libpng16-16; do
  check "Depends names $lib" "[[ \"\$depends\" == *$lib* ]]"
done
# Video export: kvvn-capture links FFmpeg's libraries (when it was built
# with them) and the package depends on them; the intro never links them.
if readelf -d "$build/src/shell/kvvn-capture" | grep -q 'NEEDED.*libavcodec'; then
  for lib in libavformat libavcodec libavutil libswscale libswresample; do
    check "Depends names $lib (kvvn-capture's video export)" "[[ \"\$depends\" == *$lib* ]]"
  done
  check "the copyright file says kvvn-capture with video export is under GPL-2+" \
    "grep -q 'GPL-2+' $work/prefix/share/doc/kvvn/copyright && grep -q '^License: MIT' $work/prefix/share/doc/kvvn/copyright"
fi
check "the intro kvvn links none of FFmpeg's libraries" \
  "! readelf -d $build/src/shell/kvvn | grep -Eq 'NEEDED.*lib(av|sw)'"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; rc=$?
check "lintian reports no errors" "[ $rc -eq 0 ]"
grep '^E:' "$work/lintian.log"

# The unpacked intro, in the X server.
dpkg -x "$deb" "$work/root"
check "the unpacked intro prints its version" \
  "[ \"\$($work/root/usr/games/kvvn --version)\" = 'kvvn $version' ]"
start_x 800x600
kvvn="$work/root/usr/games/kvvn"
SDL_AUDIODRIVER=dummy start_intro
keys_to_intro Escape
wait_end 5000
check "Escape ends the unpacked intro with status 0" "[ \"$rc\" = 0 ]"

finish package
