#!/usr/bin/env bash
# Builds libopenmpt for WebAssembly from Debian's own source package, the
# same version as the native libopenmpt-dev:  libopenmpt.a  and
# include/libopenmpt/*.h  in one folder, whose path it prints as its only
# line on standard output (everything else goes to standard error).
#
# Like an installed package, it is built once per machine and user, into
#   ${XDG_CACHE_HOME:-$HOME/.cache}/kvvn/libopenmpt-<version>-wasm-<key>/
# where the key hashes the compile flags, the list of sources, the Debian
# release and `em++ --version`, so a change to any of them builds anew. The
# build runs in <that folder>.partial/ and is renamed into place only when
# complete; a lock file beside it keeps two runs from building at once (the
# second waits, then uses the first one's). Since the archive is linked into
# our output, the cache is only used when its folders are the running user's
# own and nobody else may write to them; otherwise, with one line saying so,
# and with KVVN_WEB_CACHE=0, it builds into BUILD_WEB_DIR/libopenmpt/ as
# before. To clear the cache: rm -rf ~/.cache/kvvn/libopenmpt-*
#
# Its autotools configure does not run under emconfigure, so its sources are
# compiled directly. apt gets a private sources list (a deb-src line) and
# private state and cache folders, so the system's apt configuration and
# package lists are left alone. Objects are kept as they are made, so an
# interrupted build goes on where it stopped. KVVN_WEB_JOBS compilers run at
# once (default: one per core). Usage: web-libopenmpt.sh [BUILD_WEB_DIR]
set -euo pipefail
exec 3>&1 1>&2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
local_dir="${1:-$root/build-web}/libopenmpt"
version=0.6.9
# The suite follows the installed system (bookworm on Debian 12).
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
# The flags, with @SRC@ for the unpacked source folder, and the sources, as
# patterns within it.
flag_template=(-O2 -std=c++17 -DLIBOPENMPT_BUILD -DNDEBUG -I@SRC@ -I@SRC@/common -I@SRC@/src
               -I@SRC@/build/svn_version -fno-strict-aliasing -w)
source_patterns=('common/*.cpp' 'soundbase/*.cpp' 'sounddsp/*.cpp' 'soundlib/*.cpp' 'soundlib/plugins/*.cpp'
                 'soundlib/plugins/dmo/*.cpp' libopenmpt/libopenmpt_c.cpp libopenmpt/libopenmpt_cxx.cpp
                 libopenmpt/libopenmpt_impl.cpp libopenmpt/libopenmpt_ext_impl.cpp)

# untrusted DIR: prints why DIR (and what is in it) may not be trusted: not
# the running user's own, or writable by the group or others.
untrusted() {
  local bad
  [ -d "$1" ] || { echo "$1 is not a folder"; return 0; }
  bad=$(find "$1" \( ! -user "$(id -u)" -o -perm /022 \) -print -quit 2>/dev/null)
  [ -n "$bad" ] && { echo "$bad is not $(id -un)'s own or is writable by others"; return 0; }
  return 1
}

# build WORK RESULT: fetches the sources and compiles them in WORK, then
# puts the archive and headers into RESULT, the stamp last.
build() {
  local work=$1 result=$2 src objs jobs debver flags=() sources=() f
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sourceparts" "$work/src"
  printf 'deb-src http://deb.debian.org/debian %s main\n' "$codename" >"$work/apt/sources.list"
  local apt_opts=(-o "Dir::Etc::sourcelist=$work/apt/sources.list" -o "Dir::Etc::sourceparts=$work/apt/sourceparts"
                  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
                  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  if ! ls "$work"/src/libopenmpt-"$version"*/libopenmpt/libopenmpt.hpp >/dev/null 2>&1; then
    echo "== libopenmpt $version: fetching Debian's source package"
    apt-get "${apt_opts[@]}" update -qq
    debver="$(apt-cache "${apt_opts[@]}" showsrc libopenmpt | sed -n "s/^Version: \($version-.*\)/\1/p" | head -1)"
    [ -n "$debver" ] || { echo "error: Debian has no libopenmpt $version source package for $codename" >&2; exit 1; }
    (cd "$work/src" && apt-get "${apt_opts[@]}" source -qq --only-source "libopenmpt=$debver" 2>&1 |
       grep -v '^W: Download is performed unsandboxed' || true)
  fi
  src="$(ls -d "$work"/src/libopenmpt-"$version"*/ | head -1)"
  src="${src%/}"
  [ -f "$src/libopenmpt/libopenmpt.hpp" ] || { echo "error: libopenmpt $version sources not found in $work/src" >&2; exit 1; }

  echo "== libopenmpt $version: compiling for wasm in $work (takes several minutes the first time)"
  for f in "${flag_template[@]}"; do flags+=("${f//@SRC@/$src}"); done
  # The patterns are expanded within the source folder.
  # shellcheck disable=SC2086,SC2048
  mapfile -t sources < <(cd "$src" && ls ${source_patterns[*]} 2>/dev/null | sort -u)
  objs="$work/obj"
  mkdir -p "$objs"
  jobs="${KVVN_WEB_JOBS:-$(nproc)}"
  printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} sh -c '
    o="$1/$(echo "$3" | tr / _).o"
    if [ ! -f "$o" ]; then em++ '"$(printf '%q ' "${flags[@]}")"' -c "$2/$3" -o "$o.tmp" && mv "$o.tmp" "$o"; fi
  ' _ "$objs" "$src" {}
  mkdir -p "$result/include/libopenmpt"
  rm -f "$result/libopenmpt.a" "$result/libopenmpt-$version.stamp"
  emar rcs "$result/libopenmpt.a" "$objs"/*.o
  cp "$src"/libopenmpt/libopenmpt*.h "$src"/libopenmpt/libopenmpt*.hpp "$result/include/libopenmpt/"
  touch "$result/libopenmpt-$version.stamp"
}
complete() { [ -f "$1/libopenmpt-$version.stamp" ] && [ -f "$1/libopenmpt.a" ]; }

# Where the cache would be, and whether it may be used.
cache=""
why_not=""
if [ "${KVVN_WEB_CACHE:-1}" = 0 ]; then
  why_not="KVVN_WEB_CACHE=0"
elif [ -z "${XDG_CACHE_HOME:-}" ] && [ -z "${HOME:-}" ]; then
  why_not="neither XDG_CACHE_HOME nor HOME is set"
else
  cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/kvvn"
  if ! (umask 077 && mkdir -p "$cache_root") 2>/dev/null; then
    why_not="$cache_root cannot be made"
  elif why_not=$(untrusted "$cache_root"); then
    :
  else
    why_not=""
    key=$(printf '%s\n' "$version" "$codename" "${flag_template[@]}" -- "${source_patterns[@]}" -- \
            "$(em++ --version 2>&1 | head -n1)" | sha256sum | cut -c1-16)
    cache="$cache_root/libopenmpt-$version-wasm-$key"
  fi
fi

if [ -z "$cache" ]; then
  echo "== libopenmpt $version: not using the cache ($why_not); building in $local_dir"
  if ! complete "$local_dir"; then build "$local_dir" "$local_dir"; fi
  echo "$local_dir" >&3
  exit 0
fi

umask 022
# One run at a time builds; others wait for it and then find it complete.
exec 9>>"$cache.lock"
if ! flock -n 9; then
  echo "== libopenmpt $version: another run is building it in $cache_root; waiting"
  flock 9
fi
if [ -e "$cache" ]; then
  if why_not=$(untrusted "$cache"); then
    echo "== libopenmpt $version: not using the cache ($why_not); building in $local_dir"
    if ! complete "$local_dir"; then build "$local_dir" "$local_dir"; fi
    echo "$local_dir" >&3
    exit 0
  fi
  if complete "$cache"; then echo "$cache" >&3; exit 0; fi
  # Never renamed into place unfinished; if it is anyway, it is rebuilt.
  rm -rf "$cache"
fi
work="$cache.partial"
if [ -e "$work" ] && why_not=$(untrusted "$work"); then
  echo "== libopenmpt $version: $why_not; starting $work afresh"
  rm -rf "$work"
fi
rm -rf "$work/result"
build "$work" "$work/result"
mv "$work/result" "$cache"
rm -rf "$work"
echo "== libopenmpt $version: $(du -h "$cache/libopenmpt.a" | cut -f1) archive in $cache"
echo "$cache" >&3
