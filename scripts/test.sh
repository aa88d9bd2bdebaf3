#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, three ways:
#   1. the release build in build/, every test;
#   2. the same suite built with AddressSanitizer and UBSan in build-asan/
#      (KVVN_SANITIZE=address,undefined; any finding fails its test; the only
#      suppression is libdbus's leak, scripts/sanitizer-suppressions.txt);
#   3. the player's fuzz target for a bounded time: libFuzzer with clang in
#      build-fuzz/, or the fixed-seed mutation driver without clang; it runs
#      at a lower priority beside 2's tests (output in build-fuzz/fuzz.log).
# KVVN_TEST_SANITIZE=0 skips 2, KVVN_TEST_FUZZ_SECONDS=0 skips 3 (default 60).
# Arguments go to every ctest run, e.g. "-R music".
#
# Caches outside the clone make a second clone quick: the browser tests'
# libopenmpt for wasm in ~/.cache/kvvn/ (scripts/web-libopenmpt.sh;
# KVVN_WEB_CACHE=0 builds it in the clone instead), and ccache's objects,
# found from any clone's folder through CCACHE_BASEDIR (set below). The
# first run on a new machine builds both.
#
# The end-to-end tests start their own X servers (and window managers,
# compositors and sound servers). For the few tests that use $DISPLAY (the
# music's own end-to-end test) it starts an 800x600 Xvfb when there is no
# display, proven to answer, and stops it afterwards.
#
# Prints how long each pass took; ctest prints each test's time. The last
# line sums up every test that ran, "tests: N passed, N failed, N skipped":
# each ctest pass's own count (its output is kept in its build folder as
# ctest-*.log) and the fuzz run as one test. A pass that fails still ends
# with that line, and the script then exits non-zero.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
t_start=$(date +%s)
took() { echo "$(( $(date +%s) - $1 )) s"; }

# The sums for the closing line. A ctest pass's counts come from its summary
# ("N% tests passed, F tests failed out of M", where M counts the skipped
# tests among the passed ones) and its list of tests that did not run.
n_passed=0 n_failed=0 n_skipped=0
count_ctest() {  # LOG
  local counts p f s
  counts=$(awk '
    / tests passed, [0-9]+ tests failed out of [0-9]+/ { f = $4; m = $NF; skip_in_m = 0; others = 0 }
    /^The following tests did not run:/ { listing = 1; next }
    listing && /\(Skipped\)$/ { skip_in_m++; next }
    listing && /\(Disabled\)$/ { others++; next }
    listing { listing = 0 }
    END { printf "%d %d %d\n", m - f - skip_in_m, f, skip_in_m + others }' "$1")
  read -r p f s <<<"$counts"
  n_passed=$((n_passed + p)) n_failed=$((n_failed + f)) n_skipped=$((n_skipped + s))
}
closing_line() {
  echo "== All: $(took "$t_start")"
  echo "tests: $n_passed passed, $n_failed failed, $n_skipped skipped"
}
# run_ctest DIR LOG ARGS...: ctest in DIR with its output on the terminal and
# in LOG; adds its counts, and on a failure ends the script with the closing
# line and ctest's status.
run_ctest() {
  local dir=$1 log=$2 st; shift 2
  set +e
  (cd "$dir" && ctest "$@") 2>&1 | tee "$log"
  st=${PIPESTATUS[0]}
  set -e
  count_ctest "$log"
  if [ "$st" -ne 0 ]; then
    echo "test.sh: ctest $* in $(basename "$dir")/ failed (status $st)" >&2
    closing_line
    exit "$st"
  fi
}
"$root/scripts/deps.sh" "$root/scripts/packages.txt" "$root/scripts/packages-test.txt"
# ccache, when there is one, shares compiled objects between runs, and with
# CCACHE_BASEDIR at the clone's root (unless the caller set one) between
# clones in different folders too: paths inside the clone are hashed as
# relative ones. Clear it with `ccache -C`.
launcher=""
if command -v ccache >/dev/null; then
  launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  # The sanitizer builds carry debug information (-g1), for which ccache
  # would also hash the build folder's absolute path; without that, a clone
  # in another folder gets the same objects (their debug information then
  # names the folder they were first built in).
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
KVVN_CONFIGURE_ARGS="-DBUILD_TESTING=ON -DKVVN_BUILD_BENCHMARKS=ON -DKVVN_WERROR=ON $launcher" "$root/scripts/build.sh"
echo "== Release build: $(took "$t_start")"
# The browser build's tests (ctest label web) get puppeteer-core with npm,
# which not every nodejs brings along (Debian's does not).
command -v npm >/dev/null || "$root/scripts/deps.sh" <(echo npm)

xvfb_pid=""
cleanup() {
  [ -n "${fuzz_pid:-}" ] && kill "$fuzz_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  display=""
  for _ in 1 2 3 4 5; do
    n=$(( 100 + RANDOM % 100 ))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$xvfb_pid" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
        display=":$n"; break
      fi
      sleep 0.1
    done
    [ -n "$display" ] && break
    kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
  done
  [ -n "$display" ] || { echo "test.sh: Xvfb did not come up on any of 5 display numbers" >&2; exit 1; }
  export DISPLAY="$display"
  echo "Started Xvfb on $DISPLAY (800x600)"
fi

jobs=2
t0=$(date +%s)
run_ctest "$root/build" "$root/build/ctest-release.log" --output-on-failure -j$jobs "$@"
echo "== Release suite: $(took "$t0")"

# The fuzz run (3.) goes beside the sanitizer pass's tests, whose end-to-end
# half mostly waits on running intros: at a lower priority, with its output
# in build-fuzz/fuzz.log, whose summary is shown when both are done. It
# counts as one test, passed when it exits 0.
fuzz_seconds="${KVVN_TEST_FUZZ_SECONDS:-60}"
fuzz_pid=""
fuzz_log="$root/build-fuzz/fuzz.log"
start_fuzz() {
  [ "$fuzz_seconds" -gt 0 ] || return 0
  local corpus="$root/build-fuzz/corpus" fuzz
  mkdir -p "$corpus" "$root/build-fuzz/found"
  cp "$root/assets/tune.xm" "$root/build/tests/music/tiny.xm" "$corpus/"
  if command -v clang++ >/dev/null; then
    echo "== libFuzzer on the player's loader and first tick, ${fuzz_seconds} s (build-fuzz/), beside what follows"
    # Its build goes beside the tests too, so it is a step of the fuzz run.
    fuzz=(build_fuzz_then env UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
      "$root/build-fuzz/tests/fuzz/fuzz_player" -max_total_time="$fuzz_seconds" -max_len=65536 -timeout=20
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/"
      "$root/build-fuzz/found" "$corpus")
  else
    echo "== No clang: the fixed-seed mutation driver, ${fuzz_seconds} s (build-asan/), beside what follows"
    fuzz=("$root/build-asan/tests/fuzz/player_fuzz_replay" --runs 100000000 --seconds "$fuzz_seconds" --seed 1
      "$corpus"/*)
  fi
  # New inputs go to found/; the committed corpus is only read.
  ( renice -n 10 "$BASHPID" >/dev/null; "${fuzz[@]}" ) >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
}
# build_fuzz_then COMMAND...: the clang build of the fuzz target, then COMMAND.
build_fuzz_then() {
  # shellcheck disable=SC2086
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=Release -DKVVN_FUZZ=ON \
        -DKVVN_SANITIZE=address,undefined -DBUILD_TESTING=OFF -DKVVN_BUILD_BENCHMARKS=OFF $launcher >/dev/null &&
    cmake --build "$root/build-fuzz" -j$jobs --target fuzz_player &&
    "$@"
}
finish_fuzz() {
  [ -n "$fuzz_pid" ] || return 0
  local st=0
  wait "$fuzz_pid" || st=$?
  fuzz_pid=""
  echo "== The fuzz run (build-fuzz/fuzz.log), its last lines:"
  tail -n 12 "$fuzz_log"
  if [ "$st" -ne 0 ]; then
    n_failed=$((n_failed + 1))
    echo "test.sh: the fuzz run failed (status $st)" >&2
    closing_line
    exit "$st"
  fi
  n_passed=$((n_passed + 1))
}

if [ "${KVVN_TEST_SANITIZE:-1}" != 0 ]; then
  echo "== The suite under AddressSanitizer and UBSan (build-asan/)"
  t0=$(date +%s)
  # The asan presets of CMakePresets.json (build-asan/, Release with the
  # sanitizers): every test once, the unit and component tests with leak
  # checking, then the end-to-end tests without it (see the presets).
  # shellcheck disable=SC2086
  (cd "$root" && cmake --preset asan $launcher >/dev/null && cmake --build --preset asan)
  start_fuzz
  run_ctest "$root" "$root/build-asan/ctest-asan.log" --preset asan "$@"
  run_ctest "$root" "$root/build-asan/ctest-asan-e2e.log" --preset asan-e2e "$@"
  echo "== Sanitizer build and suite: $(took "$t0")"
else
  start_fuzz
fi
finish_fuzz
closing_line
