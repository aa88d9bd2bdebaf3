#!/usr/bin/env bash
# The command lines of both programs: --help and --version, usage errors, and
# the files the capture tool writes. Nothing here opens a window.
# usage: command_line.sh KVVN KVVN_CAPTURE VERSION WORKDIR
set -u
kvvn="$1"; capture="$2"; version="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

"$capture" --ticks 3 --out "$work/three/new"; rc=$?
check "--ticks 3 exits 0" "[ $rc -eq 0 ]"
check "--ticks 3 writes ticks 1 to 3 into a new folder" \
  "[ \"\$(cd $work/three/new && echo *)\" = 'tick-000001.png tick-000002.png tick-000003.png' ]"
check "the frames are 800x600 PNGs" \
  "[ \"\$(identify -format '%w %h %m' $work/three/new/tick-000001.png)\" = '800 600 PNG' ]"

"$capture" --ticks 5 --out "$work/every" --every 2; rc=$?
check "--every 2 --ticks 5 writes ticks 2 and 4" \
  "[ $rc -eq 0 ] && [ \"\$(cd $work/every && echo *)\" = 'tick-000002.png tick-000004.png' ]"

"$capture" --ticks 7 --out "$work/at" --at 7,1,3; rc=$?
check "--at 7,1,3 --ticks 7 writes ticks 1, 3 and 7" \
  "[ $rc -eq 0 ] && [ \"\$(cd $work/at && echo *)\" = 'tick-000001.png tick-000003.png tick-000007.png' ]"
cmp -s "$work/at/tick-000003.png" "$work/three/new/tick-000003.png"
check "a frame written by --at is the one written by --every" "[ $? -eq 0 ]"

# --audio: the tune for exactly the captured ticks, 44,100 Hz 16-bit stereo
# (tick n ends at sample n x 44100 / 40, rounded down; 4 bytes a sample
# after the 44-byte header).
for n in 3 5 40; do
  "$capture" --ticks $n --every $n --out "$work/audio$n" --audio "$work/audio$n/tune.wav"; rc=$?
  check "--audio with $n ticks writes $(( n * 44100 / 40 )) samples" \
    "[ $rc -eq 0 ] && [ \$(stat -c %s $work/audio$n/tune.wav) -eq $(( 44 + 4 * (n * 44100 / 40) )) ]"
done
"$capture" --ticks 1 --out "$work/x" --audio "$work/missing/tune.wav" 2>"$work/err"; rc=$?
check "an audio file in a missing folder is refused before the first frame, naming it and the cause" \
  "[ $rc -eq 2 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q '$work/missing.*No such file or directory' $work/err &&
   [ ! -e $work/x ]"

# --help and --version: stdout, status 0, nothing on stderr, and neither
# program starts anything (the intro would open a window and play).
for prog in kvvn capture; do
  exe="${!prog}"; name="$(basename "$exe")"
  out="$(DISPLAY= WAYLAND_DISPLAY= "$exe" --help 2>"$work/err")"; rc=$?
  check "$name --help prints the usage on stdout" \
    "[ $rc -eq 0 ] && [[ \"\$out\" == usage:\ $name* ]] && [ ! -s $work/err ]"
  out="$(DISPLAY= WAYLAND_DISPLAY= "$exe" --version 2>"$work/err")"; rc=$?
  check "$name --version prints '$name $version'" \
    "[ $rc -eq 0 ] && [ \"\$out\" = '$name $version' ] && [ ! -s $work/err ]"
done
out="$(DISPLAY= WAYLAND_DISPLAY= "$kvvn" --fullscreen 2>&1 >/dev/null)"; rc=$?
check "kvvn refuses an unknown argument with one line, then the usage, status 2" \
  "[ $rc -eq 2 ] && [ \"\$(head -n1 <<<\"\$out\")\" = \"kvvn: unknown argument '--fullscreen'\" ] &&
   [[ \"\$(sed -n 2p <<<\"\$out\")\" == usage:* ]]"

# Each row: arguments the capture tool must refuse with one line saying what
# is wrong, then the usage, on stderr, and status 2.
while IFS= read -r args; do
  eval "\"$capture\" $args" >"$work/out" 2>"$work/err"; rc=$?
  check "refused with usage: $args" \
    "[ $rc -eq 2 ] && [ ! -s $work/out ] && [[ \"\$(head -n1 $work/err)\" == kvvn-capture:\ * ]] &&
     [[ \"\$(sed -n 2p $work/err)\" == usage:* ]]"
done <<ROWS

--ticks 3
--out $work/x
--ticks 0 --out $work/x
--ticks -1 --out $work/x
--ticks 3x --out $work/x
--ticks 3 --out $work/x --every 0
--ticks 3 --out $work/x --frames 2
--ticks 3 --out
--ticks 3 --every 5 --out $work/x
--ticks 973916 --out $work/x --audio $work/x.wav
--ticks 3 --out $work/x --size 800x600
--ticks 3 --out $work/x --at 4
--ticks 3 --out $work/x --at 1,,2
--ticks 3 --out $work/x --at 1,
--ticks 3 --out $work/x --at 0
--ticks 3 --out $work/x --at 2 --every 2
--ticks 3 --video $work/x.mp4 --at 2
ROWS
check "no refused command line made its folder" "[ ! -e $work/x ] && [ ! -e $work/x.wav ]"

touch "$work/file"
"$capture" --ticks 1 --out "$work/file" 2>"$work/err"; rc=$?
check "an output path that is a file is refused with one line naming it" \
  "[ $rc -eq 2 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q '$work/file' $work/err"

finish command_line
