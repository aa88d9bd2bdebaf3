#!/usr/bin/env bash
# The running intro in a real X server: what it shows, its keys, its signals,
# and no display at all.
# usage: intro_e2e.sh KVVN KVVN_CAPTURE FRAME_PROBE SEND_CLOSE WORKDIR
set -u
kvvn="$1"; capture="$2"; probe="$3"; send_close="$4"; work="$5"
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_x 800x600
need xdotool import
export SDL_AUDIODRIVER=dummy  # the music has its own end-to-end test

# Every way out must end the intro with status 0 through the normal
# shut-down: before the 2 s watchdog, which would end it with status 1 (the
# sanitizer run's slower exit may take up to KVVN_E2E_EXIT_MS). How long it
# took is printed, not judged: that depends on the machine's load.
exit_ms="${KVVN_E2E_EXIT_MS:-3000}"

# No display: one clear line and status 1.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$kvvn" >"$work/nd.out" 2>"$work/nd.err"; rc=$?
check "without a display kvvn exits 1" "[ $rc -eq 1 ]"
check "without a display it says so in one line" \
  "[ \$(wc -l <$work/nd.err) -eq 1 ] && grep -q 'no display' $work/nd.err"

# What the window shows: the first frames may come a little after the
# window, so up to five screenshots half a second apart.
shows_capture() {
  local r=1
  for _ in 1 2 3 4 5; do
    import -window root "$work/shot.png"
    "$probe" "$work/shot.png" "$work/capture/tick-000001.png" >"$work/probe.txt" 2>&1 && { r=0; break; }
    sleep 0.5
  done
  sed 's/^/  /' "$work/probe.txt"
  return $r
}
"$capture" --ticks 1 --out "$work/capture" >/dev/null
start_intro
check "the picture at (30,30) and the credit line are on screen as captured" shows_capture
check "the window covers the 800x600 screen" \
  "[ \"\$(xdotool getwindowgeometry $(intro_window) 2>/dev/null | grep -o 'Geometry: .*')\" = 'Geometry: 800x600' ]"

# An X server that offers no direct rendering (Xvfb): the CPU path, with no
# GL driver ever loaded into the intro.
if ! xdpyinfo | grep -qE '^ +(DRI3|DRI2|NV-GLX)$'; then
  check "no GL driver is loaded where the X server offers no direct rendering" \
    "! grep -qE 'libGL|libEGL|_dri\.so|libLLVM' /proc/$pid/maps"
fi

# Keys other than Escape change nothing (given the time to act on them);
# Escape ends it at once with 0.
keys_to_intro a space Return F1
sleep 0.3
check "other keys do not end the intro" "kill -0 $pid 2>/dev/null"
keys_to_intro Escape
wait_end "$exit_ms"
check "Escape ends it with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"

# Quit signals end it the same way.
for sig in TERM INT; do
  start_intro
  kill -$sig "$pid"
  wait_end "$exit_ms"
  check "SIG$sig ends it with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"
done
# No sound device: the intro runs silent and says why in one line (ALSA's
# own diagnostics are kept off the terminal).
SDL_AUDIODRIVER=alsa AUDIODEV=hw:99,0 start_intro
kill -TERM "$pid"
wait_end "$exit_ms"
check "without a sound device it runs and says so in one line" \
  "[ \"$rc\" = 0 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q 'no sound' $work/err"

# In a small address space (ulimit -v 250000) the intro runs, or ends with
# one line saying why; it never dies of a signal. (AddressSanitizer's shadow
# memory alone is larger than the limit.)
if ldd "$kvvn" | grep -q libasan; then
  echo "built with AddressSanitizer: the address-space case is skipped"
else
  ( ulimit -v 250000; exec "$kvvn" ) >"$work/out" 2>"$work/err" & pid=$!
  wait_until "${KVVN_E2E_START_MS:-30000}" intro_shown
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait_end "$exit_ms"
    check "in 250 MB of address space the intro runs and ends with status 0" "[ \"$rc\" = 0 ]"
  else
    wait_end "$exit_ms"
    check "in 250 MB of address space it ends with one line and status 1 (rc $rc)" \
      "[ \"$rc\" = 1 ] && [ \$(wc -l <$work/err) -eq 1 ]"
  fi
fi

# A close request from the window manager (Alt+F4) too.
start_intro
"$send_close" kVVN
wait_end "$exit_ms"
check "a window-close request ends it with status 0 (${took} ms)" "[ \"$rc\" = 0 ]"

# Where the user asks for D-Bus autolaunch, SDL's start forks (without any
# bus it is kept from it: e2e.session_bus). The intro must have no other
# thread at that moment: one holding a lock then (an allocator's, under
# AddressSanitizer) can leave the child, and SDL waiting for it, blocked for
# good. Every clone the intro's first thread makes is traced: the fork must
# come before the first thread.
forks_alone() {
  local kpid
  kpid=$(awk 'NR == 1 { print $1 }' "$work/clones")
  awk -v p="$kpid" '$1 == p && /clone/ {
      if (/CLONE_THREAD/) { if (!fork) { print "  a thread began before the fork: " $0; bad = 1; exit 1 } }
      else if (/SIGCHLD/ && !fork) { fork = 1; print "  the fork comes first: " $0 }
    }
    END {
      if (bad) exit 1
      if (!fork) { print "  no fork seen: SDL no longer forks at its start for D-Bus autolaunch"; exit 1 }
    }' \
    "$work/clones" | cut -c1-160
  return "${PIPESTATUS[0]}"
}
need strace
DBUS_SESSION_BUS_ADDRESS=autolaunch: strace -f -qq -e trace=clone,clone3 -o "$work/clones" \
  "$kvvn" >"$work/out" 2>"$work/err" & tracer=$!
shown_traced() {
  kill -0 "$tracer" 2>/dev/null || return 2
  [ -n "$(xdotool search --onlyvisible --name '^kVVN$' 2>/dev/null)" ]
}
wait_until "${KVVN_E2E_START_MS:-30000}" shown_traced || die "the traced intro's window did not appear"
pkill -TERM -P "$tracer"
wait "$tracer"
check "SDL's start forks before the intro begins any other thread" forks_alone

check "after each run the screen is 800x600 as before" \
  "xdpyinfo | grep -q 'dimensions: *800x600 pixels'"

finish intro_e2e
