#!/usr/bin/env bash
# Builds libopenmpt for WebAssembly from Debian's own source package, the
# same version as the native libopenmpt-dev, into build-web/libopenmpt/:
#   libopenmpt.a  and  include/libopenmpt/*.h
# Its autotools configure does not run under emconfigure, so its sources are
# compiled directly. apt gets a private sources list (a deb-src line) and
# private state and cache folders, so the system's apt configuration and
# package lists are left alone. Objects are kept as they are made, so an
# interrupted build goes on where it stopped, and the archive is kept: a
# second run only checks that it is there. KVVN_WEB_JOBS compilers run at
# once (default: one per core). Usage: web-libopenmpt.sh [BUILD_WEB_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build-web}/libopenmpt"
version=0.6.9
stamp="$out/libopenmpt-$version.stamp"
[ -f "$stamp" ] && [ -f "$out/libopenmpt.a" ] && exit 0

mkdir -p "$out/apt/lists/partial" "$out/apt/cache/archives/partial" "$out/apt/sourceparts" "$out/src"
# The suite follows the installed system (bookworm on Debian 12).
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
printf 'deb-src http://deb.debian.org/debian %s main\n' "$codename" >"$out/apt/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$out/apt/sources.list" -o "Dir::Etc::sourceparts=$out/apt/sourceparts"
          -o "Dir::State::Lists=$out/apt/lists" -o "Dir::Cache=$out/apt/cache"
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
if ! ls "$out"/src/libopenmpt-"$version"*/libopenmpt/libopenmpt.hpp >/dev/null 2>&1; then
  echo "== libopenmpt $version: fetching Debian's source package"
  apt-get "${apt_opts[@]}" update -qq
  debver="$(apt-cache "${apt_opts[@]}" showsrc libopenmpt | sed -n "s/^Version: \($version-.*\)/\1/p" | head -1)"
  [ -n "$debver" ] || { echo "error: Debian has no libopenmpt $version source package for $codename" >&2; exit 1; }
  (cd "$out/src" && apt-get "${apt_opts[@]}" source -qq --only-source "libopenmpt=$debver" 2>&1 |
     grep -v '^W: Download is performed unsandboxed' || true)
fi
src="$(ls -d "$out"/src/libopenmpt-"$version"*/ | head -1)"
[ -f "$src/libopenmpt/libopenmpt.hpp" ] || { echo "error: libopenmpt $version sources not found in $out/src" >&2; exit 1; }

echo "== libopenmpt $version: compiling for wasm (takes several minutes the first time)"
objs="$out/obj"
mkdir -p "$objs"
mapfile -t sources < <(cd "$src" && ls common/*.cpp soundbase/*.cpp sounddsp/*.cpp soundlib/*.cpp \
  soundlib/plugins/*.cpp soundlib/plugins/dmo/*.cpp 2>/dev/null \
  libopenmpt/libopenmpt_c.cpp libopenmpt/libopenmpt_cxx.cpp libopenmpt/libopenmpt_impl.cpp \
  libopenmpt/libopenmpt_ext_impl.cpp | sort -u)
flags=(-O2 -std=c++17 -DLIBOPENMPT_BUILD -DNDEBUG -I"$src" -I"$src/common" -I"$src/src" -I"$src/build/svn_version"
       -fno-strict-aliasing -w)
jobs="${KVVN_WEB_JOBS:-$(nproc)}"
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} sh -c '
  o="$1/$(echo "$3" | tr / _).o"
  if [ ! -f "$o" ]; then em++ '"$(printf '%q ' "${flags[@]}")"' -c "$2/$3" -o "$o.tmp" && mv "$o.tmp" "$o"; fi
' _ "$objs" "$src" {}
rm -f "$out/libopenmpt.a"
emar rcs "$out/libopenmpt.a" "$objs"/*.o
mkdir -p "$out/include/libopenmpt"
cp "$src"/libopenmpt/libopenmpt*.h "$src"/libopenmpt/libopenmpt*.hpp "$out/include/libopenmpt/"
touch "$stamp"
echo "== libopenmpt $version: $(du -h "$out/libopenmpt.a" | cut -f1) archive in $out"
