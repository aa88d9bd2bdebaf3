#!/usr/bin/env bash
# Instances started at the same moment share the private folder: each
# replaces the player library and the tune while the others may have them
# mapped or open. None may crash and none may go silent.
# usage: instances_together.sh MUSIC_START_ONCE INSTANCES ROUNDS WORKDIR
set -u
start_once="$1"; instances="$2"; rounds="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work/xdg"; chmod 700 "$work/xdg"
bad=0
for round in $(seq "$rounds"); do
  pids=()
  for i in $(seq "$instances"); do
    XDG_RUNTIME_DIR="$work/xdg" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio-$i.raw" \
      "$start_once" >/dev/null 2>"$work/err-$i" & pids+=($!)
  done
  for i in $(seq "$instances"); do
    wait "${pids[$((i - 1))]}"; rc=$?
    if [ $rc -ne 0 ]; then
      bad=$((bad + 1))
      echo "round $round, instance $i: exit $rc $( [ $rc -gt 128 ] && echo "(signal $((rc - 128)))" ): $(grep -v CRITICAL "$work/err-$i" | head -2)"
    fi
    rm -f "$work/audio-$i.raw"
  done
done
echo "$rounds rounds of $instances instances at once: $bad crashed or silent"
rm -rf "$work"
[ $bad -eq 0 ]
