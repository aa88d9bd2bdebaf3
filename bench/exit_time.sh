#!/usr/bin/env bash
# How long the intro takes to end: the time from Escape (or a quit signal)
# until the process is gone, over several runs, each on an 800x600 Xvfb of
# this script's own (the set-up of tests/e2e/lib.sh). The end-to-end tests
# check that every way out ends with status 0 before the 2 s watchdog; the
# time itself is shown here, on an otherwise idle machine.
#
#   bench/exit_time.sh BINARY [RUNS] [Escape|TERM|INT|HUP]
#
# The sound output is SDL's choice, or SDL_AUDIODRIVER's. Prints each run's
# milliseconds, then the median and the slowest.
set -u
kvvn=$1 runs=${2:-9} way=${3:-Escape}
[ -x "$kvvn" ] || { echo "exit_time.sh: $kvvn is not an executable" >&2; exit 2; }
work=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"
at_exit 'rm -rf "$work"'
start_x 800x600
times=()
for _ in $(seq "$runs"); do
  start_intro
  case $way in
    Escape) keys_to_intro Escape ;;
    *) kill -"$way" "$pid" ;;
  esac
  wait_end_or_kill 5000
  [ "$rc" = 0 ] || echo "  run ended with status ${rc:-none (killed after 5 s)}: $(head -c 200 "$work/err")"
  times+=("$took")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "$way, ms to exit: ${times[*]}"
echo "median $(sed -n "$(( (runs + 1) / 2 ))p" <<<"$sorted") ms, slowest $(tail -n1 <<<"$sorted") ms"
