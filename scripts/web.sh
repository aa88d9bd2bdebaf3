#!/usr/bin/env bash
# Builds the intro for web browsers into build-web/site/: index.html, the
# page's scripts, kvvn.wasm, the data file and the icon. Serve that folder
# with any static web server, e.g.  python3 -m http.server -d build-web/site
#
# Installs what is missing (Debian's emscripten and dpkg-dev), builds libopenmpt for wasm
# from Debian's source package once per machine and user (cached in
# ~/.cache/kvvn/, see scripts/web-libopenmpt.sh; KVVN_WEB_CACHE=0 builds it
# into build-web/libopenmpt/ instead), builds
# the native helper kvvn-web-bake (in build/, or in KVVN_NATIVE_BUILD), which
# bakes the decoded pictures, the credit line's face and the icon, and
# compiles the intro's frame and music code to kvvn.wasm (build-web/wasm/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-web"
native="${KVVN_NATIVE_BUILD:-$root/build}"
t0=$(date +%s)

# Besides what the native build needs: Emscripten, and dpkg-source (dpkg-dev)
# to unpack libopenmpt's source package.
"$root/scripts/deps.sh" "$root/scripts/packages.txt" <(printf 'emscripten\ndpkg-dev\n')
# Debian's emscripten finds its node modules there (needed under newer node).
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$out"

libopenmpt_dir=$("$root/scripts/web-libopenmpt.sh" "$out")

if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKVVN_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$native" -j"$(nproc)" --target kvvn-web-bake

# ccache, when there is one, keeps the compiled objects as for the native
# builds. em++'s script stays the same when only the compiler under it
# changes, so the check is what `em++ -v` says of itself and its clang.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CCACHE_COMPILERCHECK="string:$(em++ -v 2>&1 | sha256sum | cut -c1-16)"
  export CCACHE_COMPILERCHECK
fi
emcmake cmake -S "$root/src/web" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DKVVN_LIBOPENMPT_DIR="$libopenmpt_dir" "${launcher[@]}" >/dev/null
cmake --build "$out/wasm" -j"$(nproc)"

# The site is put together beside the old one and then swapped in whole.
site="$out/site"
rm -rf "$site.new"
mkdir -p "$site.new"
cp "$root"/src/web/site/* "$site.new/"
cp "$out/wasm/kvvn.wasm" "$site.new/"
"$native/src/web/bake/kvvn-web-bake" --data "$site.new/kvvn.dat" --icon "$site.new/icon.png"
rm -rf "$site"
mv "$site.new" "$site"

total=0
for f in "$site"/*; do
  gz=$(gzip -9 -c "$f" | wc -c)
  total=$((total + gz))
  printf '  %-16s %9d bytes, %8d gzipped\n' "$(basename "$f")" "$(stat -c %s "$f")" "$gz"
done
echo "== build-web/site: $total bytes gzipped in all; built in $(( $(date +%s) - t0 )) s"
