#!/usr/bin/env bash
# The set-up error box of the running intro: it stays answerable. While it is
# up, SIGTERM, SIGINT, SIGHUP and a window close end the intro through the
# normal shut-down with status 0 and take the box down; dismissed with its
# button, the window opens and Escape ends it. A full file system (a 24 KiB
# tmpfs, mounted when root) gives the box and the error line, never a crash,
# and no sound. An unreachable DISPLAY is named as such.
# usage: error_box_e2e.sh KVVN SEND_CLOSE WORKDIR
set -u
kvvn="$1"; send_close="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_x 800x600
need xdotool xwininfo ps
mnt=""
at_exit '[ -n "$mnt" ] && umount "$mnt"'

box_pid() { ps --ppid "$pid" -o pid=,args= 2>/dev/null | awk '/kvvn-error-box/ {print $1}'; }
# A temporary folder whose library file cannot be written: a directory
# stands in its way (root ignores permission bits).
blocked_tmp() {
  local t="$work/tmp-$1"
  mkdir -p "$t/kvvn-$(id -u)/bassmod.dll/keep"
  chmod 700 "$t/kvvn-$(id -u)"
  echo "$t"
}
# The box's process runs and its window is on screen.
box_shown() {
  local w
  kill -0 "$pid" 2>/dev/null || return 2
  [ -n "$(box_pid)" ] || return 1
  w=$(box_window)
  [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'
}
box_window() { xwininfo -root -tree | awk '/"kVVN"/ && !/800x600/ {print $1; exit}'; }
# Starts the intro with TMPDIR=$1 and waits for its error box.
start_with_box() {
  env -u XDG_RUNTIME_DIR TMPDIR="$1" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
  wait_until "${KVVN_E2E_START_MS:-30000}" box_shown ||
    die "the error box did not appear (intro status: $(kill -0 "$pid" 2>/dev/null && echo running || echo ended); stderr: $(head -c 300 "$work/err"))"
}

for sig in TERM INT HUP; do
  start_with_box "$(blocked_tmp $sig)"
  box=$(box_pid)
  check "SIG$sig: the error box is up" "[ -n \"$box\" ]"
  kill -$sig "$pid"
  wait_end 2000
  check "SIG$sig during the box ends the intro with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"
  check "SIG$sig: the box went with it" "[ -n \"$box\" ] && ! kill -0 $box 2>/dev/null"
  check "SIG$sig: the error is on stderr once" \
    "[ \$(wc -l <$work/err) -eq 1 ] && grep -q 'kvvn: Cannot create file .*bassmod.dll\". Is a directory' $work/err"
done

start_with_box "$(blocked_tmp close)"
"$send_close" kVVN
wait_end 2000
check "a window close during the box ends the intro with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"

# Dismissed: the window opens, without sound (nothing was loaded), and
# Escape ends it.
rm -f "$work/audio.raw"
start_with_box "$(blocked_tmp dismiss)"
xdotool key --window "$(box_window)" Return
box_gone() { [ -z "$(box_pid)" ]; }
check "the box goes when dismissed" "wait_until 10000 box_gone"
check "after the box is dismissed the intro still runs and its window is on screen" \
  "wait_until ${KVVN_E2E_START_MS:-30000} intro_shown"
check "and it plays nothing" "[ ! -s $work/audio.raw ]"
keys_to_intro Escape
wait_end 2000
check "then Escape ends it with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"

# A file system too small for the player library.
if [ "$(id -u)" = 0 ]; then
  mnt="$work/full"; mkdir -p "$mnt"
  if mount -t tmpfs -o size=24k tmpfs "$mnt"; then
    start_with_box "$mnt"
    check "full file system: the box is up (no crash)" "kill -0 $pid 2>/dev/null && [ -n \"\$(box_pid)\" ]"
    check "full file system: the error names it" \
      "[ \$(wc -l <$work/err) -eq 1 ] && grep -q 'bassmod.dll\". No space left on device' $work/err"
    check "full file system: nothing left half written" "[ -z \"\$(ls -A $mnt/kvvn-0)\" ]"
    kill -TERM "$pid"
    wait_end 2000
    check "full file system: SIGTERM ends it with status 0" "[ \"$rc\" = 0 ]"
    umount "$mnt"; mnt=""
  else
    echo "cannot mount a tmpfs: full file system case skipped"
  fi
else
  echo "not root: full file system case skipped (mounting a tmpfs needs root)"
fi

# An unreachable display is named, not hidden behind SDL's fallback driver.
n=99; while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$n" "$kvvn" >"$work/nd.out" 2>"$work/nd.err"; rc=$?
check "an unreachable DISPLAY exits 1 naming the display" \
  "[ $rc -eq 1 ] && grep -q 'kvvn: no display: cannot connect to the X display \":$n\"' $work/nd.err && ! grep -q offscreen $work/nd.err"

finish error_box_e2e
