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
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need Xvfb xdotool import xdpyinfo
export SDL_AUDIODRIVER=dummy  # the music has its own end-to-end test
unset WAYLAND_DISPLAY SDL_VIDEODRIVER KVVN_PRESENT
runtime=""
at_exit '[ -n "$runtime" ] && rm -rf "$runtime"'

escape() {
  keys_to_intro Escape
  wait_end 5000
}
# Resizes the intro's window to WxH and waits until it has that size.
has_size() { xdotool getwindowgeometry "$1" 2>/dev/null | grep -q "Geometry: $2"; }
resize() {
  xdotool windowsize "$1" "${2%x*}" "${2#*x}" 2>/dev/null
  wait_until 10000 has_size "$1" "$2"
}
# probe SHOT X Y W H --exact|--soft [WINDOW]: screenshots the screen (or WINDOW)
# into SHOT and checks it; on a loaded machine the first frames may come
# late, so up to five screenshots half a second apart.
probe() {
  local shot="$1" r=1
  for _ in 1 2 3 4 5; do
    import -window "${7:-root}" "$shot"
    "$probe" "${@:1:6}" >"$work/probe.txt" 2>&1 && { r=0; break; }
    sleep 0.5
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
    check "the frame fills the height, centred, sharp, stars all one size ($size)" "probe $work/shot.png $rect ${soft:---exact}"
    check "nothing is printed" "[ ! -s $work/err ]"
    escape
    check "Escape ends it with status 0" "[ \"$rc\" = 0 ]"
    ;;
  bare-1080)
    start_x 1920x1080
    start_intro
    # (The intro learns that a moment after its window is shown.)
    err_is() { [ "$(cat "$work/err")" = "$1" ]; }
    check "one line says full screen was not granted" \
      "wait_until 5000 err_is 'kvvn: full screen not granted; showing the 800 × 600 window'"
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
    id=$(intro_window)
    check "the window is 800x600" \
      "xdotool getwindowgeometry $id | grep -q 'Geometry: 800x600'"
    check "the window manager decorates it" \
      "xprop -id $id _NET_FRAME_EXTENTS | grep -Eq '= [0-9]+, [0-9]+, [1-9][0-9]*'"
    check "nothing is printed" "[ ! -s $work/err ]"
    check "it can be resized to 1440x1080" "resize $id 1440x1080"
    check "the frame fills the resized window, sharp, stars all one size" "probe $work/shot.png 0 0 1440 1080 --exact $id"
    check "it can be resized to 2000x1400" "resize $id 2000x1400"
    check "in a 2000x1400 window the frame is 1866x1399 at (67,0) with black bars" \
      "probe $work/shot2.png 67 0 1866 1399 --exact $id"
    keys_to_intro a space Return F1; sleep 0.3  # the time to act on them
    check "other keys do not end it" "kill -0 $pid 2>/dev/null"
    escape
    check "Escape ends it with status 0" "[ \"$rc\" = 0 ]"
    ;;
  weston)
    need weston weston-info
    start_x 1920x1080
    runtime=$(mktemp -d); chmod 700 "$runtime"
    # The X11 back end on this X server: it has a seat (the headless one
    # has none, and SDL 2.26 crashes there), and its output is a window
    # that a screenshot of the X screen shows.
    start_weston "$runtime" kvvn-weston 1920x1080
    # The intro on Wayland has no X window of its own: it is up once its
    # frame's background (an even grey) shows inside the weston window, at
    # a point left of the picture and below the credit line.
    frame_shown() {
      kill -0 "$pid" 2>/dev/null || return 2
      [ "$(import -silent -window root -crop 1x1+250+600 +repage -depth 8 rgb:- 2>/dev/null | od -An -tu1 | tr -s ' ')" = " 15 15 15" ]
    }
    wayland() {
      XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=kvvn-weston SDL_VIDEODRIVER=wayland \
        "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
      wait_until 30000 frame_shown
    }
    check "the intro runs on Wayland" wayland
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
      check "the intro runs on Wayland again" wayland
      kill -$sig "$pid"
      wait_end 10000  # a busy machine may starve the exit; the watchdog bounds the shut-down
      check "SIG$sig ends it with status 0 (status ${rc:-none after $took ms}; $(tr '\n' '|' <"$work/err" | cut -c1-200))" \
        "[ \"$rc\" = 0 ]"
    done
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac

finish "display_e2e $case_name"
