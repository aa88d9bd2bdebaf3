#!/usr/bin/env bash
# CPU share of one core used by the running intro and by the X server, as
# the README's display table reports it: each run gets its own Xvfb of the
# given size with openbox, the intro runs with SDL_AUDIODRIVER=dummy (the
# tune is still mixed), and utime + stime are read from /proc 3 s after the
# start and again 10 s later.
#
#   bench/cpu_share.sh BINARY WIDTHxHEIGHT [RUNS] [SECONDS]
#
# Prints one line per run: "<size> run<N> intro <percent> X <percent>".
# Needs Xvfb, xdpyinfo and openbox; run it on an otherwise idle machine and
# compare medians, as the figures move by several tenths between runs.
set -u
bin=$1 size=$2 runs=${3:-3} seconds=${4:-10}
[ -x "$bin" ] || { echo "cpu_share.sh: $bin is not an executable" >&2; exit 2; }
lock=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$lock/display" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$lock/display" ] && break; sleep 0.1; done
display=:$(cat "$lock/display")
rm -rf "$lock"
cleanup() { kill "${wm:-}" "$xpid" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
sleep 1
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
for run in $(seq "$runs"); do
  DISPLAY=$display SDL_AUDIODRIVER=dummy "$bin" >/dev/null 2>&1 &
  intro=$!
  sleep 3
  a=$(cpu $intro) xa=$(cpu $xpid) t0=$(date +%s.%N)
  sleep "$seconds"
  b=$(cpu $intro) xb=$(cpu $xpid) t1=$(date +%s.%N)
  kill $intro
  wait $intro 2>/dev/null
  awk -v s="$size" -v r="$run" -v a="$a" -v b="$b" -v xa="$xa" -v xb="$xb" -v t="$ticks" \
      -v t0="$t0" -v t1="$t1" \
      'BEGIN { d = t1 - t0; printf "%s run%d intro %.2f X %.2f\n", s, r, (b - a) * 100 / t / d, (xb - xa) * 100 / t / d }'
done
