#!/usr/bin/env bash
# kvvn-capture --video end to end: the streams of each container as ffprobe
# reads them, the lossless .mkv against the PNG and WAV captures, an .mp4
# picture against its PNG frame, the progress line on a terminal, an
# interrupted export, and the command lines that are refused.
# usage: video_e2e.sh KVVN_CAPTURE VIDEO_FRAME WORKDIR
set -u
capture="$1"; video_frame="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"; chmod 755 "$work"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"  # check
for tool in ffprobe ffmpeg compare convert script; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (scripts/packages-test.txt)"; exit 1; }
done

# has FILE STREAM KEY=VALUE...: ffprobe reports each KEY=VALUE for the
# first stream of that type (v or a).
has() {
  local file="$1" stream="$2"; shift 2
  local keys; keys="$(printf '%s\n' "$@" | cut -d= -f1 | paste -sd,)"
  local got; got="$(ffprobe -v error -select_streams "$stream:0" -count_packets \
                    -show_entries "stream=$keys" -of default=nw=1 "$file")"
  local kv
  for kv in "$@"; do grep -qx -- "$kv" <<<"$got" || { echo "  $file $stream: want $kv, got: $(tr '\n' ' ' <<<"$got")"; return 1; }; done
}
# Seconds from the first video packet's start to the last one's end (its
# time plus its duration). WebM starts the video a few ms late, as far as
# Opus's start-up samples reach before zero; both streams move together.
video_span() {
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" |
    awk -F, 'NR == 1 { s = $1 } { if ($1 < s) s = $1; e = $1 + $2; if (e > m) m = e } END { printf "%.6f", m - s }'
}
one_summary_line() {  # FILE: exactly one line on stderr, no control characters
  [ "$(wc -l <"$1")" -eq 1 ] && ! LC_ALL=C grep -q '[[:cntrl:]]' "$1" && grep -q '^kvvn-capture: wrote ' "$1"
}

# --- .mp4: H.264 High, BT.709 limited, 40/1 with durations, GOPs of 20 with
# B-frames, AAC-LC 48 kHz 256 kb/s, index at the front.
"$capture" --video "$work/a.mp4" --ticks 40 2>"$work/mp4.err"; rc=$?
check "mp4: status 0 and one summary line without control characters" "[ $rc -eq 0 ] && one_summary_line $work/mp4.err"
check "mp4 video: H.264 High yuv420p 1920x1080, BT.709 limited range, 40/1, 40 frames" \
  "has $work/a.mp4 v codec_name=h264 profile=High pix_fmt=yuv420p width=1920 height=1080 color_range=tv \
       color_space=bt709 color_transfer=bt709 color_primaries=bt709 r_frame_rate=40/1 avg_frame_rate=40/1 \
       nb_read_packets=40"
check "mp4 video: lasts exactly 1 s (40 ticks)" "[ \"\$(video_span $work/a.mp4)\" = 1.000000 ]"
frames="$(ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pict_type -of csv=p=0 "$work/a.mp4" |
          grep -E '^[01],')"
check "mp4 video: key frames exactly at 0 and 20, B-frames between" \
  "[ \"\$(grep -n '^1' <<<\"\$frames\" | cut -d: -f1 | paste -sd,)\" = 1,21 ] && grep -q ',B' <<<\"\$frames\""
check "mp4 audio: AAC-LC stereo 48 kHz" "has $work/a.mp4 a codec_name=aac profile=LC sample_rate=48000 channels=2"
abr="$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 "$work/a.mp4")"
# AAC's rate control spends more or less on a single second of music, so
# the measured rate is near 256 kb/s rather than at it; the encoder's 128
# kb/s default, or a rate ignored, falls well outside.
check "mp4 audio: near 256 kb/s ($abr)" "[ \"${abr:-0}\" -ge 200000 ] && [ \"${abr:-0}\" -le 320000 ]"
ftyp=$(od -An -tu4 --endian=big -N4 "$work/a.mp4" | tr -d ' ')
check "mp4: the index (moov) comes right after ftyp (faststart)" \
  "[ \"\$(dd if=$work/a.mp4 bs=1 skip=$(( ftyp + 4 )) count=4 2>/dev/null)\" = moov ]"

# --- An .mp4 picture, cropped to the frame and reduced back to 800x600, is
# within PSNR 35 dB of the PNG capture of the same tick; the bars are black.
# The sharp scaler gives each frame pixel's own colour to the screen pixel
# at its centre (only edge pixels are blends), so sampling those centres is
# the exact way back (the .mkv case below shows 0 px off); averaging areas
# instead would blur single-pixel stars and lose 15 dB by itself.
"$capture" --ticks 40 --every 40 --out "$work/png40" 2>/dev/null
"$video_frame" "$work/a.mp4" 39 "$work/mp4-39.png"
convert "$work/mp4-39.png" -crop 1440x1080+240+0 +repage -sample '800x600!' "$work/mp4-39-small.png"
psnr="$(compare -metric PSNR "$work/mp4-39-small.png" "$work/png40/tick-000040.png" null: 2>&1)"
check "mp4 tick 40, reduced to 800x600: PSNR $psnr dB >= 35 against the PNG" "awk 'BEGIN { exit !($psnr >= 35) }'"
bars="$(convert "$work/mp4-39.png" -crop 240x1080+0+0 +repage -format '%[fx:int(255*maxima)]' info:)"
check "mp4: the bar left of the frame is black (brightest $bars)" "[ \"$bars\" -le 3 ]"

# --- .webm: VP9 and Opus 48 kHz, 40/1 with durations.
"$capture" --video "$work/c.webm" --ticks 8 --size 640x480 2>"$work/webm.err"; rc=$?
check "webm: status 0 and one summary line" "[ $rc -eq 0 ] && one_summary_line $work/webm.err"
check "webm video: VP9 yuv420p 640x480, BT.709, 40/1, 8 frames" \
  "has $work/c.webm v codec_name=vp9 pix_fmt=yuv420p width=640 height=480 color_space=bt709 r_frame_rate=40/1 nb_read_packets=8"
check "webm video: lasts exactly 0.2 s" "[ \"\$(video_span $work/c.webm)\" = 0.200000 ]"
check "webm audio: Opus stereo 48 kHz" "has $work/c.webm a codec_name=opus sample_rate=48000 channels=2"

# --- .mkv: FFV1 in RGB and FLAC 44.1 kHz, every frame equal to the PNG
# capture and the sound equal to the WAV, sample for sample.
"$capture" --video "$work/b.mkv" --ticks 40 --size 800x600 --audio "$work/b.wav" 2>"$work/mkv.err"; rc=$?
"$capture" --ticks 40 --out "$work/png" --audio "$work/png/tune.wav" 2>/dev/null
check "mkv: status 0 and one summary line" "[ $rc -eq 0 ] && one_summary_line $work/mkv.err"
check "mkv video: FFV1 bgr0 800x600, 40/1, 40 frames" \
  "has $work/b.mkv v codec_name=ffv1 pix_fmt=bgr0 width=800 height=600 r_frame_rate=40/1 nb_read_packets=40"
check "mkv video: lasts exactly 1 s" "[ \"\$(video_span $work/b.mkv)\" = 1.000000 ]"
check "mkv audio: FLAC 16-bit stereo 44.1 kHz" "has $work/b.mkv a codec_name=flac sample_rate=44100 channels=2 sample_fmt=s16"
framesums() { ffmpeg -v error "$@" -map 0:v -pix_fmt rgb24 -f framemd5 - | grep -v '^#' | awk -F, '{ print $6 }'; }
framesums -i "$work/b.mkv" >"$work/mkv.md5"
framesums -framerate 40 -i "$work/png/tick-%06d.png" >"$work/png.md5"
check "mkv: all 40 frames equal the PNG capture, pixel for pixel" \
  "[ \$(wc -l <$work/mkv.md5) -eq 40 ] && cmp -s $work/mkv.md5 $work/png.md5"
check "the --audio WAV of the video run equals the PNG run's" "cmp -s $work/b.wav $work/png/tune.wav"
ffmpeg -v error -i "$work/b.mkv" -map 0:a -f s16le - >"$work/mkv.pcm"
check "mkv: the sound equals the WAV, sample for sample" "tail -c +45 $work/png/tune.wav | cmp -s - $work/mkv.pcm"
"$capture" --video "$work/hd.mkv" --ticks 2 2>/dev/null
"$video_frame" "$work/hd.mkv" 1 "$work/hd-1.png"
convert "$work/hd-1.png" -crop 1440x1080+240+0 +repage -sample '800x600!' "$work/hd-1-small.png"
check "mkv at 1920x1080: the frame is sharply scaled and centred (sampled back: 0 px off the PNG)" \
  "[ \"\$(compare -metric AE $work/hd-1-small.png $work/png/tick-000002.png null: 2>&1)\" = 0 ]"

# --- Progress on a terminal: one line rewritten in place, then the summary.
script -qec "\"$capture\" --video \"$work/tty.mkv\" --ticks 40 --size 800x600" "$work/tty.log" </dev/null >/dev/null
check "on a terminal the progress line updates in place and reaches 40/40" \
  "grep -q \$'\\r''kvvn-capture: tick 40/40  100%' $work/tty.log && grep -q '^kvvn-capture: wrote ' <(tr '\\r' '\\n' <$work/tty.log)"

# --- Ctrl+C and SIGTERM stop the export: the partial file goes, an earlier
# good file stays, and the status is 128 + the signal.
for case in INT:130 TERM:143; do
  sig=${case%:*}; want=${case#*:}
  dir="$work/int-$sig"; mkdir -p "$dir"; cp "$work/b.mkv" "$dir/v.mkv"
  "$capture" --video "$dir/v.mkv" --ticks 3997 --size 800x600 2>"$dir.err" & pid=$!
  underway=0
  for _ in $(seq 600); do
    part="$(ls -A "$dir" | grep '^\.v\.mkv\.' | head -n1)"
    if [ -n "$part" ] && [ "$(stat -c %s "$dir/$part" 2>/dev/null || echo 0)" -gt 200000 ]; then underway=1; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  check "SIG$sig: the export was under way (a partial file growing)" "[ $underway -eq 1 ]"
  kill -$sig $pid; wait $pid; rc=$?
  check "SIG$sig: status $want, one line, the partial file removed, the earlier file intact" \
    "[ $rc -eq $want ] && [ \"\$(ls -A $dir)\" = v.mkv ] && cmp -s $dir/v.mkv $work/b.mkv && [ \$(wc -l <$dir.err) -eq 1 ]"
done

# --- Refused command lines: status 2, one line first, nothing written.
mkdir -p "$work/bad" "$work/shared"; chmod 777 "$work/shared"
while IFS= read -r args; do
  eval "\"$capture\" $args" >"$work/out" 2>"$work/err"; rc=$?
  check "refused: $args" \
    "[ $rc -eq 2 ] && [ ! -s $work/out ] && [[ \"\$(head -n1 $work/err)\" == kvvn-capture:\ * ]] &&
     [ -z \"\$(ls -A $work/bad)\" ] && [ -z \"\$(ls -A $work/shared)\" ]"
done <<ROWS
--video $work/bad/x.avi --ticks 2
--video $work/bad/x --ticks 2
--video $work/bad/x.mp4 --ticks 2 --size 801x600
--video $work/bad/x.mp4 --ticks 2 --size 800x601
--video $work/bad/x.mp4 --ticks 2 --size 318x240
--video $work/bad/x.mp4 --ticks 2 --size 1920
--video $work/bad/x.mp4 --ticks 2 --out $work/bad/frames
--video $work/bad/x.mp4 --ticks 2 --every 2
--video $work/bad/missing/x.mp4 --ticks 2
--video $work/shared/x.mp4 --ticks 2
--video $work/bad/x.mkv --ticks 973916 --audio $work/bad/x.wav
ROWS

[ $fail -eq 0 ] && echo "video_e2e: all passed"
exit $fail
