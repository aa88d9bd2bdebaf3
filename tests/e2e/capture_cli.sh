#!/usr/bin/env bash
# The capture tool's command line: the files it writes, and usage errors.
# usage: capture_cli.sh KVVN_CAPTURE WORKDIR
set -u
capture="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work"
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }

"$capture" --ticks 3 --out "$work/three/new"; rc=$?
check "--ticks 3 exits 0" "[ $rc -eq 0 ]"
check "--ticks 3 writes ticks 1 to 3 into a new folder" \
  "[ \"\$(cd $work/three/new && echo *)\" = 'tick-000001.png tick-000002.png tick-000003.png' ]"
check "the frames are 800x600 PNGs" \
  "[ \"\$(identify -format '%w %h %m' $work/three/new/tick-000001.png)\" = '800 600 PNG' ]"

"$capture" --ticks 5 --out "$work/every" --every 2; rc=$?
check "--every 2 --ticks 5 writes ticks 2 and 4" \
  "[ $rc -eq 0 ] && [ \"\$(cd $work/every && echo *)\" = 'tick-000002.png tick-000004.png' ]"

# --audio: the tune for exactly the captured ticks, 44,100 Hz 16-bit stereo
# (tick n ends at sample n x 44100 / 40, rounded down; 4 bytes a sample
# after the 44-byte header).
for n in 3 5 40; do
  "$capture" --ticks $n --every $n --out "$work/audio$n" --audio "$work/audio$n/tune.wav"; rc=$?
  check "--audio with $n ticks writes $(( n * 44100 / 40 )) samples" \
    "[ $rc -eq 0 ] && [ \$(stat -c %s $work/audio$n/tune.wav) -eq $(( 44 + 4 * (n * 44100 / 40) )) ]"
done
"$capture" --ticks 1 --out "$work/x" --audio "$work/missing/tune.wav" 2>"$work/err"; rc=$?
check "an audio file that cannot be written is an error naming it" \
  "[ $rc -eq 1 ] && grep -q '$work/missing/tune.wav' $work/err"

# Each row: arguments that must be refused with the usage and status 2.
while IFS= read -r args; do
  out="$(eval "\"$capture\" $args" 2>&1)"; rc=$?
  check "refused with usage: $args" "[ $rc -eq 2 ] && [[ \"\$out\" == usage:* ]]"
done <<ROWS

--ticks 3
--out $work/x
--ticks 0 --out $work/x
--ticks -1 --out $work/x
--ticks 3x --out $work/x
--ticks 3 --out $work/x --every 0
--ticks 3 --out $work/x --frames 2
--ticks 3 --out
ROWS

touch "$work/file"
"$capture" --ticks 1 --out "$work/file" 2>"$work/err"; rc=$?
check "an output path that is a file is an error naming it" \
  "[ $rc -eq 1 ] && grep -q '$work/file' $work/err"

[ $fail -eq 0 ] && echo "capture_cli: all passed"
exit $fail
