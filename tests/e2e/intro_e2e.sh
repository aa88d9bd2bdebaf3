#!/usr/bin/env bash
# The running intro in a real X server: what it shows, its keys, its signals,
# and no display at all.
# usage: intro_e2e.sh KVVN KVVN_CAPTURE FRAME_PROBE SEND_CLOSE WORKDIR
set -u
kvvn="$1"; capture="$2"; probe="$3"; send_close="$4"; work="$5"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "no X display: skipped"; exit 77
fi
rm -rf "$work"; mkdir -p "$work"
export SDL_AUDIODRIVER=dummy  # the music has its own end-to-end test
fail=0
pid=""
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; true; }
trap cleanup EXIT

# How long an exit may take: a second, unless the sanitizer run (whose leak
# check at exit takes its own time) allows more.
exit_ms="${KVVN_E2E_EXIT_MS:-1000}"
start_intro() {
  "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
  xdotool search --sync --onlyvisible --name '^kVVN$' >/dev/null 2>&1 &
  local waiter=$!
  for _ in $(seq 100); do kill -0 $waiter 2>/dev/null || break; sleep 0.1; done
  kill $waiter 2>/dev/null
  sleep 0.5  # a few frames
}
focus() { xdotool search --name '^kVVN$' windowfocus >/dev/null 2>&1; true; }

# No display: one clear line and status 1.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$kvvn" >"$work/nd.out" 2>"$work/nd.err"; rc=$?
check "without a display kvvn exits 1" "[ $rc -eq 1 ]"
check "without a display it says so in one line" \
  "[ \$(wc -l <$work/nd.err) -eq 1 ] && grep -q 'no display' $work/nd.err"

# What the window shows.
start_intro
check "the window opens" "kill -0 $pid 2>/dev/null"
import -window root "$work/shot.png"
"$capture" --ticks 1 --out "$work/capture" >/dev/null
check "the picture at (30,30) and the credit line are on screen as captured" \
  "\"$probe\" $work/shot.png $work/capture/tick-000001.png"
check "the window covers the 800x600 screen" \
  "[ \"\$(xdotool search --name '^kVVN\$' getwindowgeometry 2>/dev/null | grep -o 'Geometry: .*')\" = 'Geometry: 800x600' ]"

# An X server that offers no direct rendering (Xvfb): the CPU path, with no
# GL driver ever loaded into the intro.
if ! xdpyinfo | grep -qE '^ +(DRI3|DRI2|NV-GLX)$'; then
  check "no GL driver is loaded where the X server offers no direct rendering" \
    "! grep -qE 'libGL|libEGL|_dri\.so|libLLVM' /proc/$pid/maps"
fi

# Keys other than Escape change nothing; Escape ends it at once with 0.
focus
xdotool key a space Return F1
sleep 0.3
check "other keys do not end the intro" "kill -0 $pid 2>/dev/null"
focus
xdotool key Escape
wait_end "$exit_ms"
check "Escape ends it within ${exit_ms} ms with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"

# Quit signals end it the same way.
for sig in TERM INT; do
  start_intro
  kill -$sig "$pid"
  wait_end "$exit_ms"
  check "SIG$sig ends it within ${exit_ms} ms with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"
done
# No sound device: the intro runs silent and says why in one line (ALSA's
# own diagnostics are kept off the terminal).
SDL_AUDIODRIVER=alsa AUDIODEV=hw:99,0 start_intro
check "without a sound device the intro still runs" "kill -0 $pid 2>/dev/null"
kill -TERM "$pid"
wait_end "$exit_ms"
check "without a sound device it says so in one line" \
  "[ \"$rc\" = 0 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q 'no sound' $work/err"

# In a small address space (ulimit -v 250000) the intro runs, or ends with
# one line saying why; it never dies of a signal.
( ulimit -v 250000; exec "$kvvn" ) >"$work/out" 2>"$work/err" & pid=$!
xdotool search --sync --onlyvisible --name '^kVVN$' >/dev/null 2>&1 &
waiter=$!
for _ in $(seq 100); do kill -0 $waiter 2>/dev/null && kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill $waiter 2>/dev/null
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  wait_end "$exit_ms"
  check "in 250 MB of address space the intro runs and ends with status 0" "[ \"$rc\" = 0 ]"
else
  wait_end "$exit_ms"
  check "in 250 MB of address space it ends with one line and status 1 (rc $rc)" \
    "[ \"$rc\" = 1 ] && [ \$(wc -l <$work/err) -eq 1 ]"
fi

# A close request from the window manager (Alt+F4) too.
start_intro
"$send_close" kVVN
wait_end "$exit_ms"
check "a window-close request ends it within ${exit_ms} ms with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"

check "after each run the screen is 800x600 as before" \
  "xdpyinfo | grep -q 'dimensions: *800x600 pixels'"

[ $fail -eq 0 ] && echo "intro_e2e: all passed"
exit $fail
