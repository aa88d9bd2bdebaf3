#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. When no X
# display is available it starts its own Xvfb with an 800x600 screen for the
# end-to-end tests (a larger screen with no window manager would give
# full-screen windows the wrong size), and stops it afterwards.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" "$root/scripts/packages.txt" "$root/scripts/packages-test.txt"
KVVN_CONFIGURE_ARGS="-DBUILD_TESTING=ON -DKVVN_BUILD_BENCHMARKS=ON -DKVVN_WERROR=ON" "$root/scripts/build.sh"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; true; }
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY="$display"
  echo "Started Xvfb on $DISPLAY (800x600)"
fi

cd "$root/build"
ctest --output-on-failure -j2 "$@"
