#!/usr/bin/env bash
# CPU share of one core used by the running intro and by the X server, as
# the README's display table reports it: one Xvfb of the given size with
# openbox, both proven up (tests/e2e/lib.sh), and for each run the intro
# with SDL_AUDIODRIVER=dummy (the tune is still mixed), measured once its
# window is on screen: utime + stime are read from /proc 3 s later and
# again SECONDS later.
#
#   bench/cpu_share.sh BINARY WIDTHxHEIGHT [RUNS] [SECONDS]
#
# Prints one line per run: "<size> run<N> intro <percent> X <percent>".
# Needs Xvfb, xdpyinfo, openbox, xprop and xdotool; run it on an otherwise
# idle machine and compare medians, as the figures move by several tenths
# between runs.
set -u
bin=$1 size=$2 runs=${3:-3} seconds=${4:-10}
[ -x "$bin" ] || { echo "cpu_share.sh: $bin is not an executable" >&2; exit 2; }
kvvn=$(realpath "$bin")
work=$(mktemp -d)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"
at_exit "rm -rf '$work'"
need xdotool
start_x "$size"
xpid=${server_pids[0]}
start_openbox
export SDL_AUDIODRIVER=dummy
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
for run in $(seq "$runs"); do
  start_intro
  # The warm-up: the first seconds after the window shows (caches, the
  # first frames, the tune starting) are not what is measured.
  sleep 3
  servers_alive || exit 1
  a=$(cpu "$pid") xa=$(cpu "$xpid") t0=$(date +%s.%N)
  sleep "$seconds"
  b=$(cpu "$pid") xb=$(cpu "$xpid") t1=$(date +%s.%N)
  kill -TERM "$pid"
  wait_end_or_kill 5000
  awk -v s="$size" -v r="$run" -v a="$a" -v b="$b" -v xa="$xa" -v xb="$xb" -v t="$ticks" \
      -v t0="$t0" -v t1="$t1" \
      'BEGIN { d = t1 - t0; printf "%s run%d intro %.2f X %.2f\n", s, r, (b - a) * 100 / t / d, (xb - xa) * 100 / t / d }'
done
