#!/bin/sh
# Loads the tune in openmpt123 (libopenmpt) and xmp (libxmp), headless, and
# checks that neither reports a warning or an error and that both play it for
# the same length: openmpt123's reported duration against the length of xmp's
# rendering (xmp stops at the end of the song when not asked to loop).
# Usage: players_agree.sh <tune.xm> <scratch dir>
set -u
tune=$1
scratch=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in openmpt123 xmp; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (see scripts/packages.txt)"
done

info=$(openmpt123 --info "$tune" 2>&1) || fail "openmpt123 --info exited with an error: $info"
echo "$info" | grep -qi -E "warn|error" && fail "openmpt123 complained: $info"
mpt=$(echo "$info" | sed -n 's/^Duration\.*: *\([0-9]*\):\([0-9.]*\).*/\1 \2/p')
[ -n "$mpt" ] || fail "no duration in openmpt123's report: $info"
mpt_seconds=$(echo "$mpt" | awk '{ printf "%.3f", $1 * 60 + $2 }')

wav="$scratch/tune-xmp.wav"
rm -f "$wav"
log=$(xmp --norc -v -f 44100 -o "$wav" "$tune" 2>&1 </dev/null) || fail "xmp exited with an error: $log"
echo "$log" | grep -qi -E "warn|error|unknown|can't|cannot" && fail "xmp complained: $log"
echo "$log" | grep -q "^Duration" || fail "xmp did not load the module: $log"
[ -s "$wav" ] || fail "xmp wrote no audio"
bytes=$(wc -c <"$wav")
# 44-byte WAV header, 16-bit stereo frames at 44,100 Hz.
xmp_seconds=$(echo "$bytes" | awk '{ printf "%.3f", ($1 - 44) / 4 / 44100 }')

echo "openmpt123: ${mpt_seconds} s, xmp: ${xmp_seconds} s"
awk -v a="$mpt_seconds" -v b="$xmp_seconds" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.05 && a >= 90) }' \
  || fail "lengths differ or are under 90 s: openmpt123 ${mpt_seconds} s, xmp ${xmp_seconds} s"
