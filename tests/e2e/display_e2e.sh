#!/usr/bin/env bash
# The intro on screens of other sizes, each test on an X server of its own:
#   openbox-1080  openbox at 1920x1080: frame 1440x1080 at (240,0), sharp
#   openbox-2160  openbox at 3840x2160: frame 2880x2160 at (480,0), sharp
#   gpu-1080      as openbox-1080 with the GPU path forced (KVVN_PRESENT=gpu)
#   bare-1080     no window manager at 1920x1080: one line, frame 1:1 in
#                 the centred 800x600 window, pixel for pixel
#   window        --window under openbox: decorated, 800x600 at first, the
#                 frame scaled sharply after a resize; only Escape ends it
#   weston        native Wayland (weston on the X server): full screen,
#                 sharp; Escape, SIGINT and SIGTERM end it with status 0
# Each checks where the frame is, that the bars are black, the picture's
# scaled pixels and that isolated stars all come out the same size
# (display_probe), and that the intro ends cleanly.
# usage: display_e2e.sh CASE KVVN KVVN_CAPTURE DISPLAY_PROBE FRAME_PROBE WORKDIR
set -u
case_name="$1"; kvvn="$2"; capture="$3"; probe="$4"; frame_probe="$5"; work="$6"
for tool in Xvfb xdotool import xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
rm -rf "$work"; mkdir -p "$work"
export SDL_AUDIODRIVER=dummy  # the music has its own end-to-end test
unset WAYLAND_DISPLAY SDL_VIDEODRIVER KVVN_PRESENT
fail=0
pids=()  # started here, stopped in reverse order
kpid=""
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
cleanup() {
  [ -n "$kpid" ] && kill -KILL "$kpid" 2>/dev/null
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null; done
  [ -n "${runtime:-}" ] && rm -rf "$runtime"
  true
}
trap cleanup EXIT

# Starts an Xvfb of size $1 on a free display number and exports DISPLAY.
# Other tests and suites start servers too, so a number counts only once
# its lock file names our own server; otherwise another number is tried.
start_x() {
  local attempt n pid
  for attempt in $(seq 10); do
    n=$(( 200 + RANDOM % 700 ))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp >"$work/xvfb.log" 2>&1 & pid=$!
    for _ in $(seq 50); do
      { [ -e "/tmp/.X11-unix/X$n" ] || ! kill -0 "$pid" 2>/dev/null; } && break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
      pids+=("$pid")
      export DISPLAY=":$n"
      for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
      return
    fi
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  done
  echo "FAIL: no X server of our own could be started"; exit 1
}
start_openbox() {
  command -v openbox >/dev/null || { echo "openbox is not installed: skipped"; exit 77; }
  openbox >"$work/openbox.log" 2>&1 & pids+=($!)
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  # openbox names itself before its event loop runs; a window mapped in
  # between may wait for ever for the manager to map it. So it is asked for
  # one more desktop, and the intro starts once it has answered.
  # The request is sent again every second, in case it came too early.
  local n i
  n=$(xdotool get_num_desktops 2>/dev/null)
  for i in $(seq 400); do
    (( i % 20 == 1 )) && xdotool set_num_desktops $(( ${n:-1} + 1 )) 2>/dev/null
    [ "$(xdotool get_num_desktops 2>/dev/null)" = $(( ${n:-1} + 1 )) ] && return
    sleep 0.05
  done
  echo "FAIL: openbox did not answer within 20 s"; exit 1
}
# Starts the intro (extra arguments passed on) and waits for its window.
start_intro() {
  "$kvvn" "$@" >"$work/out" 2>"$work/err" & kpid=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^kVVN$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1  # a few frames
}
# Waits up to $1 ms for the intro to end; sets rc.
wait_end() {
  local t0; t0=$(date +%s%3N); rc=""
  while [ $(( $(date +%s%3N) - t0 )) -lt "$1" ]; do
    if ! kill -0 "$kpid" 2>/dev/null; then wait "$kpid"; rc=$?; kpid=""; break; fi
    sleep 0.02
  done
}
escape() {
  xdotool search --name '^kVVN$' windowfocus >/dev/null 2>&1
  xdotool key Escape
  wait_end 5000
}
# probe SHOT X Y W H --exact|--soft [WINDOW]: screenshots the screen (or WINDOW)
# into SHOT and checks it; on a loaded machine the first frames may come
# late, so up to five screenshots a second apart.
probe() {
  local shot="$1" r=1
  for _ in 1 2 3 4 5; do
    import -window "${7:-root}" "$shot"
    "$probe" "${@:1:6}" >"$work/probe.txt" 2>&1 && { r=0; break; }
    sleep 1
  done
  sed 's/^/  /' "$work/probe.txt"
  return $r
}

case "$case_name" in
  openbox-1080|gpu-1080|openbox-2160)
    size=1920x1080; rect="240 0 1440 1080"; soft=""
    [ "$case_name" = openbox-2160 ] && { size=3840x2160; rect="480 0 2880 2160"; }
    [ "$case_name" = gpu-1080 ] && { export KVVN_PRESENT=gpu; soft="--soft"; }
    start_x "$size"; start_openbox
    start_intro
    check "the intro runs" "kill -0 $kpid 2>/dev/null"
    check "the frame fills the height, centred, sharp, stars all one size ($size)" "probe $work/shot.png $rect ${soft:---exact}"
    check "nothing is printed" "[ ! -s $work/err ]"
    escape
    check "Escape ends it with status 0" "[ \"$rc\" = 0 ]"
    ;;
  bare-1080)
    start_x 1920x1080
    start_intro
    check "one line says full screen was not granted" \
      "[ \"\$(cat $work/err)\" = 'kvvn: full screen not granted; showing the 800 × 600 window' ]"
    check "the frame is the centred 800x600 window, 1:1, stars one pixel" "probe $work/shot.png 560 240 800 600 --exact"
    convert "$work/shot.png" -crop 800x600+560+240 +repage "$work/window.png"
    "$capture" --ticks 1 --out "$work/capture" >/dev/null
    check "the picture and the credit line are pixel for pixel as captured" \
      "\"$frame_probe\" $work/window.png $work/capture/tick-000001.png"
    escape
    check "Escape ends it with status 0" "[ \"$rc\" = 0 ]"
    ;;
  window)
    start_x 2560x1600; start_openbox
    start_intro --window
    id=$(xdotool search --onlyvisible --name '^kVVN$' | head -1)
    check "the window is 800x600" \
      "xdotool getwindowgeometry $id | grep -q 'Geometry: 800x600'"
    check "the window manager decorates it" \
      "xprop -id $id _NET_FRAME_EXTENTS | grep -Eq '= [0-9]+, [0-9]+, [1-9][0-9]*'"
    check "nothing is printed" "[ ! -s $work/err ]"
    xdotool windowsize --sync "$id" 1440 1080 2>/dev/null || xdotool windowsize "$id" 1440 1080
    sleep 1
    check "it can be resized to 1440x1080" "xdotool getwindowgeometry $id | grep -q 'Geometry: 1440x1080'"
    check "the frame fills the resized window, sharp, stars all one size" "probe $work/shot.png 0 0 1440 1080 --exact $id"
    xdotool windowsize --sync "$id" 2000 1400 2>/dev/null || xdotool windowsize "$id" 2000 1400
    sleep 1
    check "in a 2000x1400 window the frame is 1866x1399 at (67,0) with black bars" \
      "probe $work/shot2.png 67 0 1866 1399 --exact $id"
    xdotool windowfocus "$id"; xdotool key a space Return F1; sleep 0.3
    check "other keys do not end it" "kill -0 $kpid 2>/dev/null"
    escape
    check "Escape ends it with status 0" "[ \"$rc\" = 0 ]"
    ;;
  weston)
    command -v weston >/dev/null || { echo "weston is not installed: skipped"; exit 77; }
    start_x 1920x1080
    runtime=$(mktemp -d); chmod 700 "$runtime"
    # The X11 back end on this X server: it has a seat (the headless one
    # has none, and SDL 2.26 crashes there), and its output is a window
    # that a screenshot of the X screen shows.
    XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman --no-config \
      --socket=kvvn-weston --width=1920 --height=1080 >"$work/weston.log" 2>&1 & pids+=($!)
    for _ in $(seq 100); do [ -e "$runtime/kvvn-weston" ] && break; sleep 0.1; done
    sleep 1  # the shell's panel and background
    wayland() {
      XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=kvvn-weston SDL_VIDEODRIVER=wayland \
        "$kvvn" >"$work/out" 2>"$work/err" & kpid=$!
      sleep 3
    }
    weston_window=$(xwininfo -root -tree | awk '/"Weston Compositor/ {print $1; exit}')
    wayland
    check "the intro runs on Wayland" "kill -0 $kpid 2>/dev/null"
    check "the frame is full screen, sharp, stars all one size" "probe $work/shot.png 240 0 1440 1080 --exact"
    # (libdecor may say that it has no decoration plug-ins.)
    check "the intro prints nothing" "! grep -q '^kvvn:' $work/err"
    # The key goes to weston's window, which must hold the X focus first.
    for _ in 1 2 3; do
      # A click on the intro's surface gives it weston's keyboard focus
      # (the intro ignores the mouse).
      xdotool windowfocus --sync "$weston_window" 2>/dev/null; xdotool mousemove 960 540 click 1; sleep 0.3
      xdotool key Escape
      wait_end 3000
      [ -n "$rc" ] && break
    done
    check "Escape through the compositor ends it with status 0" "[ \"$rc\" = 0 ]"
    for sig in INT TERM; do
      wayland
      kill -$sig "$kpid"
      wait_end 5000
      check "SIG$sig ends it with status 0" "[ \"$rc\" = 0 ]"
    done
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac

[ $fail -eq 0 ] && echo "display_e2e $case_name: all passed"
exit $fail
