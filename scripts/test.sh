#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, three ways:
#   1. the release build in build/, every test;
#   2. the same suite built with AddressSanitizer and UBSan in build-asan/
#      (KVVN_SANITIZE=address,undefined; any finding fails its test; the only
#      suppression is libdbus's leak, scripts/sanitizer-suppressions.txt);
#   3. the player's fuzz target for a bounded time: libFuzzer with clang in
#      build-fuzz/, or the fixed-seed mutation driver without clang.
# KVVN_TEST_SANITIZE=0 skips 2, KVVN_TEST_FUZZ_SECONDS=0 skips 3 (default 60).
# Arguments go to every ctest run, e.g. "-R music".
#
# When no X display is available it starts its own Xvfb with an 800x600
# screen for the end-to-end tests (a larger screen with no window manager
# would give full-screen windows the wrong size), and stops it afterwards.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" "$root/scripts/packages.txt" "$root/scripts/packages-test.txt"
KVVN_CONFIGURE_ARGS="-DBUILD_TESTING=ON -DKVVN_BUILD_BENCHMARKS=ON -DKVVN_WERROR=ON" "$root/scripts/build.sh"
# The browser build's tests (ctest label web) get puppeteer-core with npm,
# which not every nodejs brings along (Debian's does not).
command -v npm >/dev/null || "$root/scripts/deps.sh" <(echo npm)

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

jobs=2
(cd "$root/build" && ctest --output-on-failure -j$jobs "$@")

if [ "${KVVN_TEST_SANITIZE:-1}" != 0 ]; then
  echo "== The suite under AddressSanitizer and UBSan (build-asan/)"
  t0=$(date +%s)
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Release -DKVVN_SANITIZE=address,undefined \
        -DKVVN_VIDEO=ON -DBUILD_TESTING=ON -DKVVN_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$root/build-asan" -j$jobs
  # Every test once: the unit and component tests with leak checking, then
  # the end-to-end tests without it. Those run the whole intro on the
  # system's own X, GL, Wayland and sound libraries, whose leftovers at exit
  # are not ours to fix; memory errors and undefined behaviour still fail
  # them, and their exit bounds are widened for the slower build.
  export ASAN_OPTIONS="strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  (cd "$root/build-asan" &&
   ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=1" ctest --output-on-failure -j$jobs -LE e2e "$@" &&
   ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" KVVN_E2E_EXIT_MS=3000 KVVN_E2E_EXIT_TARGET_MS=2000 \
     ctest --output-on-failure -j$jobs -L e2e "$@")
  echo "== Sanitizer build and suite: $(( $(date +%s) - t0 )) s"
fi

fuzz_seconds="${KVVN_TEST_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  corpus="$root/build-fuzz/corpus"
  mkdir -p "$corpus" "$root/build-fuzz/found"
  cp "$root/assets/tune.xm" "$root/build/tests/music/tiny.xm" "$corpus/"
  if command -v clang++ >/dev/null; then
    echo "== libFuzzer on the player's loader and first tick, ${fuzz_seconds} s (build-fuzz/)"
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=Release -DKVVN_FUZZ=ON \
          -DKVVN_SANITIZE=address,undefined -DBUILD_TESTING=OFF -DKVVN_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$root/build-fuzz" -j$jobs --target fuzz_player
    # New inputs go to found/; the committed corpus is only read.
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      "$root/build-fuzz/tests/fuzz/fuzz_player" -max_total_time="$fuzz_seconds" -max_len=65536 -timeout=20 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/" \
      "$root/build-fuzz/found" "$corpus"
  else
    echo "== No clang: the fixed-seed mutation driver, ${fuzz_seconds} s (build-asan/)"
    "$root/build-asan/tests/fuzz/player_fuzz_replay" --runs 100000000 --seconds "$fuzz_seconds" --seed 1 \
      "$corpus"/*
  fi
fi
