#!/usr/bin/env bash
# The screenshot probes (display_probe, frame_probe) on bad and odd input:
# each row gives the status it must end with, and every run must end with
# its verdict as the last line ("NAME: ok" for 0, "NAME: FAIL: ..." for 1)
# or, for a bad command line (2), the usage on stderr. A crash, a hang or a
# missing verdict fails the row. Two rows with a real frame in other PNG
# formats must pass, so the probes are not simply failing everything.
# usage: probes.sh DISPLAY_PROBE FRAME_PROBE KVVN_CAPTURE WORKDIR
set -u
display_probe="$1"; frame_probe="$2"; capture="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need convert

# Fixtures: a real frame, the same frame with alpha and in 16-bit, a 1x1
# and an all-black 800x600 image, a 16-bit grey one, a truncated PNG, an
# empty file, a text file, and a PNG header that claims 100000 x 100000
# pixels with an empty image data chunk.
"$capture" --ticks 1 --out "$work" >/dev/null || die "kvvn-capture could not make the frame"
f="$work/tick-000001.png"
convert "$f" -alpha on "PNG32:$work/rgba.png"
convert "$f" -depth 16 "PNG48:$work/deep.png"
convert -size 1x1 xc:white "$work/tiny.png"
convert -size 800x600 xc:black "$work/black.png"
convert -size 800x600 gradient: -depth 16 "$work/grey16.png"
head -c 300 "$f" >"$work/truncated.png"
: >"$work/empty.png"
echo "not a picture" >"$work/text.png"
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x02\x00\x00\x00\x27\x30\x9c\x9f\x00\x00\x00\x00\x49\x44\x41\x54\x35\xaf\x06\x1e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' \
  >"$work/huge.png"

# row STATUS PROBE ARGS...: runs the probe (at most 60 s) and checks status
# and verdict.
row() {
  local want=$1 probe=$2 name; shift 2
  name=$(basename "$probe")
  timeout 60 "$probe" "$@" >"$work/out" 2>"$work/err"; local got=$?
  local last; last=$(tail -n1 "$work/out")
  local args="${*//$work\//}"
  case $want in
    0) check "$name $args: ok ($got: $last)" "[ $got -eq 0 ] && [ \"\$last\" = '$name: ok' ]" ;;
    1) check "$name $args: FAIL verdict ($got: $last)" "[ $got -eq 1 ] && [[ \"\$last\" == '$name: FAIL: '* ]]" ;;
    2) check "$name $args: usage ($got)" "[ $got -eq 2 ] && grep -q '^usage: $name' $work/err" ;;
  esac
}

d="$display_probe"
while read -r want args; do
  # shellcheck disable=SC2086
  eval "row $want \"$d\" $args"
done <<ROWS
0 $f 0 0 800 600
0 $work/rgba.png 0 0 800 600 --exact
0 $work/deep.png 0 0 800 600
2
2 $f 0 0 800
2 $f -1 0 800 600
2 $f 0 0 0 600
2 $f 0 0 800 -600
2 $f a 0 800 600
2 $f 0 0 800x 600
2 $f 0 0 99999999999 600
2 $f 0 0 800 600 --blurry
2 $f 0 0 800 600 --exact more
1 $work/missing.png 0 0 800 600
1 $work/empty.png 0 0 800 600
1 $work/text.png 0 0 800 600
1 $work/truncated.png 0 0 800 600
1 $work/huge.png 0 0 800 600
1 $work/tiny.png 0 0 800 600
1 $work/tiny.png 0 0 1 1
1 $f 1 0 800 600
1 $f 0 0 801 600
1 $f 799 599 1 1
1 $f 0 0 1 1
1 $f 100000 100000 100000 100000
1 $f 0 0 400 300
1 $work/black.png 0 0 800 600
1 $work/grey16.png 0 0 800 600 --soft
ROWS

p="$frame_probe"
while read -r want args; do
  # shellcheck disable=SC2086
  eval "row $want \"$p\" $args"
done <<ROWS
0 $f $f
0 $work/rgba.png $work/deep.png
2
2 $f
2 $f $f $f
1 $work/missing.png $f
1 $f $work/empty.png
1 $work/text.png $f
1 $work/truncated.png $f
1 $work/huge.png $f
1 $work/tiny.png $f
1 $f $work/tiny.png
1 $work/black.png $f
1 $work/grey16.png $f
ROWS

finish probes
