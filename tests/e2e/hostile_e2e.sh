#!/usr/bin/env bash
# The intro under careless and hostile conditions:
#   - the set-up error box never outlives the intro: a quit signal at any
#     moment of the box's start ends the intro with status 0 and takes the
#     box down; kill -9 of the intro takes the box with it; started through
#     the dynamic loader (the box then runs in the intro's own process) and
#     without /proc (root: a private mount namespace), SIGTERM still ends it
#     with status 0; a long message gives a box no wider than the screen;
#   - closed standard streams, a reader that goes away (SIGPIPE), a file-size
#     limit, a small stack and a small address space give the running intro
#     or one clear line, never a freeze, a crash or a second box;
#   - stale temporary files of ours are removed, fresh ones are not;
#   - SDL's invisible video drivers are refused by name too, and a library's
#     stray line does not precede the intro's own.
# usage: hostile_e2e.sh KVVN WORKDIR
set -u
kvvn="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_x 800x600
need xwininfo ps pgrep readelf ldd
uid=$(id -u)

# Sizes (WxH) of the visible windows called kVVN: the intro's is 800x600,
# any other one is the error box.
visible_kvvn() {
  local w
  for w in $(xwininfo -root -tree 2>/dev/null | awk '/ "kVVN": / {print $1}'); do
    xwininfo -id "$w" 2>/dev/null |
      awk '/Width:/ {w = $2} /Height:/ {h = $2} /IsViewable/ {v = 1} END {if (v) print w "x" h}'
  done
}
box_up() { visible_kvvn | grep -vqx 800x600; }
intro_up() { visible_kvvn | grep -qx 800x600; }
# Waits up to 10 s for CONDITION while the intro runs; false if it did not come.
wait_for() {
  for _ in $(seq 200); do
    eval "$1" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
# Every process below $1.
descendants() {
  local c
  for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do echo "$c"; descendants "$c"; done
}
all_gone() {
  local p=""
  for _ in $(seq 40); do
    for p in $1; do kill -0 "$p" 2>/dev/null && break; p=""; done
    [ -z "$p" ] && return 0
    sleep 0.05
  done
  return 1
}
# A temporary folder whose library file cannot be written: a directory
# stands in its way, and the intro shows its error box.
blocked_tmp() {
  local t="$work/$1"
  mkdir -p "$t/kvvn-$uid/bassmod.dll/keep"
  chmod 700 "$t/kvvn-$uid"
  echo "$t"
}
run_env=(env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy)

# 1. A quit signal before or while the box is being started: no box may open
# after it, the box's process must not swallow it between fork and exec,
# and the intro must not wait for the box. The signal goes out a while after
# the start (before the box, or while it starts), or as soon as the box's
# process is seen, or a little later. 143: the signal came before the intro
# set its handlers (harmless).
box_child() { ps -o pid=,args= --ppid "$pid" 2>/dev/null | awk '/kvvn-error-box/ {print $1}'; }
orphans=0; bad=""
for delay in 0.05 0.1 0.15 0.2 0.25 0.3 0.4 0.5 box+0 box+0 box+0.01 box+0.02 box+0.05 box+0.1 box+0.2 box+0.3; do
  t=$(blocked_tmp "early-$RANDOM$RANDOM")
  "${run_env[@]}" TMPDIR="$t" "$kvvn" >/dev/null 2>"$work/early.err" & pid=$!
  if [ "${delay#box+}" != "$delay" ]; then
    for _ in $(seq 1000); do [ -n "$(box_child)" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  fi
  sleep "${delay#box+}"
  kill -TERM "$pid"
  wait_end 4000
  [ "$rc" = 0 ] || [ "$rc" = 143 ] || bad="$bad $delay:${rc:-running}($(tr '\n' ' ' <"$work/early.err"))"
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && pid=""
  sleep 0.1
  left=$(pgrep -f "kvvn-error-box.*$t")
  [ -n "$left" ] && { orphans=$((orphans + 1)); kill -KILL $left; }
done
check "SIGTERM while the box starts: status 0 every time (failures:${bad:- none})" "[ -z \"$bad\" ]"
check "SIGTERM while the box starts: no box left behind ($orphans)" "[ $orphans -eq 0 ]"

# 2. kill -9 of the intro while the box is up takes the box with it.
t=$(blocked_tmp kill9)
"${run_env[@]}" TMPDIR="$t" "$kvvn" >/dev/null 2>&1 & pid=$!
if wait_for box_up; then
  box=$(descendants "$pid")
  kill -KILL "$pid"; wait "$pid" 2>/dev/null; pid=""
  check "kill -9 of the intro: its box processes ($(echo $box)) end with it" "all_gone \"$box\""
  for p in $box; do kill -KILL "$p" 2>/dev/null; done
else
  check "kill -9 case: the error box came up" false
fi

# 3. Started through the dynamic loader, the box runs in the intro's own
# process; SIGTERM still ends the intro with status 0 and takes it down.
loader=$(readelf -lW "$kvvn" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
t=$(blocked_tmp loader)
"${run_env[@]}" TMPDIR="$t" "$loader" "$kvvn" >/dev/null 2>"$work/loader.err" & pid=$!
if [ -n "$loader" ] && wait_for box_up; then
  box=$(descendants "$pid")
  kill -TERM "$pid"
  wait_end 4000
  check "through the loader: SIGTERM during the box gives status 0 (${took} ms)" "[ \"$rc\" = 0 ]"
  check "through the loader: the box went with it" "all_gone \"$box\""
  check "through the loader: one line on stderr" "[ \$(wc -l <$work/loader.err) -eq 1 ]"
  for p in $box; do kill -KILL "$p" 2>/dev/null; done
else
  check "through the loader ($loader): the error box came up" false
fi
[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; pid=""

# 4. Without /proc (a mount namespace of its own, root only).
if ldd "$kvvn" | grep -q libasan; then
  echo "built with AddressSanitizer, which needs /proc: the case without /proc is skipped"
elif [ "$uid" = 0 ] && unshare -m --propagation private sh -c 'umount -l /proc' 2>/dev/null; then
  t=$(blocked_tmp noproc)
  unshare -m --propagation private bash -c 'umount -l /proc && exec "$@"' x \
    "${run_env[@]}" TMPDIR="$t" "$kvvn" >/dev/null 2>"$work/noproc.err" & pid=$!
  box=""
  if wait_for box_up; then
    box=$(descendants "$pid")
    kill -TERM "$pid"
    wait_end 4000
    check "without /proc: SIGTERM during the box gives status 0 (${took} ms)" "[ \"$rc\" = 0 ]"
  else
    check "without /proc: the error box came up" false
  fi
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; pid=""
  check "without /proc: the box went with it" "all_gone \"$box\""
  for p in $box; do kill -KILL "$p" 2>/dev/null; done
else
  echo "not root (or no mount namespaces): the case without /proc is skipped"
fi

# 5. A long message: the box stays within the screen, the message wrapped.
long="$work/$(printf 'a-rather-long-folder-name-%02d/' $(seq 12))"
mkdir -p "$long"
t=$(blocked_tmp "${long#"$work"/}")
"${run_env[@]}" TMPDIR="$t" "$kvvn" >/dev/null 2>&1 & pid=$!
if wait_for box_up; then
  width=$(visible_kvvn | grep -vx 800x600 | head -1 | cut -dx -f1)
  check "a $(( ${#t} + 40 ))-character message: the box is $width px wide, within the 800 px screen" \
    "[ \"$width\" -le 800 ]"
else
  check "long message: the error box came up" false
fi
kill -TERM "$pid"; wait_end 4000

# The intro runs with stdout and stderr as given; waits for its window,
# then SIGTERM. Sets rc.
run_intro() {
  local tmp="$1"; shift
  (env TMPDIR="$tmp" "$@" "$kvvn") & pid=$!
  up=no; wait_for intro_up && up=yes
  kill -TERM "$pid" 2>/dev/null
  wait_end 4000
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; pid=""
}

# 6. Closed standard streams: the "no sound" line must not go into the X
# connection (a freeze) nor into a written file.
mkdir -p "$work/closed2" "$work/closed012"
run_intro "$work/closed2" env -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=nonexistent 2>&-
check "stderr closed: the intro runs (${up}) and SIGTERM ends it with status 0" "[ $up = yes ] && [ \"$rc\" = 0 ]"
run_intro "$work/closed012" env -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=nonexistent 0<&- 1>&- 2>&-
check "fds 0-2 closed: the intro runs (${up}) and SIGTERM ends it with status 0" "[ $up = yes ] && [ \"$rc\" = 0 ]"
check "fds 0-2 closed: the written player library holds no message" \
  "[ -f $work/closed012/kvvn-$uid/bassmod.dll ] && ! grep -q 'no sound' $work/closed012/kvvn-$uid/bassmod.dll"

# 7. A reader that goes away: writing the "no sound" line must not kill.
mkdir -p "$work/pipe"
run_intro "$work/pipe" env -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=nonexistent 2> >(head -c0)
check "stderr to a closed pipe: the intro runs (${up}) and ends with status 0 (not SIGPIPE)" \
  "[ $up = yes ] && [ \"$rc\" = 0 ]"

# 8. A file-size limit of 0: the box with one line naming the cause, and
# nothing left in the folder. (Stderr goes through a pipe: the limit holds
# for a file opened beforehand too.)
mkdir -p "$work/fsize"
("${run_env[@]}" TMPDIR="$work/fsize" bash -c 'ulimit -f 0; exec "$0"' "$kvvn" >/dev/null 2> >(cat >"$work/fsize.err")) & pid=$!
if wait_for box_up; then
  kill -TERM "$pid"; wait_end 4000
  check "ulimit -f 0: SIGTERM during the box gives status 0" "[ \"$rc\" = 0 ]"
else
  wait_end 100
  check "ulimit -f 0: the error box came up (status ${rc:-running})" false
fi
check "ulimit -f 0: one line naming the cause" \
  "[ \$(wc -l <$work/fsize.err) -eq 1 ] && grep -q 'bassmod.dll\". File too large' $work/fsize.err"
check "ulimit -f 0: nothing left in the folder" "[ -z \"\$(ls -A $work/fsize/kvvn-$uid)\" ]"

# 9. Stale temporary files of ours go when the folder is opened; a fresh
# one (a running instance may own it) and other files stay.
d="$work/stale/kvvn-$uid"; mkdir -p "$d"; chmod 700 "$d"
touch -d '2 hours ago' "$d/.bassmod.dll.0123456789abcdef" "$d/.velmorath.00112233445566aa" "$d/.notes.txt"
touch "$d/.velmorath.fedcba9876543210"
run_intro "$work/stale" "${run_env[@]}"
check "stale temporary files are removed" \
  "[ ! -e $d/.bassmod.dll.0123456789abcdef ] && [ ! -e $d/.velmorath.00112233445566aa ]"
check "a fresh temporary file and other files stay" "[ -e $d/.velmorath.fedcba9876543210 ] && [ -e $d/.notes.txt ]"

# 10. A small stack (80 KiB): with only the soft limit lowered, the intro
# raises it and runs; with the hard limit too, one clear line.
mkdir -p "$work/stack"
run_intro "$work/stack" "${run_env[@]}" bash -c 'ulimit -S -s 80; exec "$0"'
check "ulimit -S -s 80: the intro runs (${up}) and ends with status 0" "[ $up = yes ] && [ \"$rc\" = 0 ]"
"${run_env[@]}" TMPDIR="$work/stack" bash -c 'ulimit -s 80; exec "$0"' "$kvvn" >/dev/null 2>"$work/stack.err"; rc=$?
check "ulimit -s 80: status 1 and one line naming the limit ($(cat "$work/stack.err"))" \
  "[ $rc -eq 1 ] && [ \$(wc -l <$work/stack.err) -eq 1 ] && grep -q 'stack size limit (80 KiB) is too small' $work/stack.err"

# 11. A small address space: the intro, or one clear line and status 1;
# never a crash, an error box or a box left behind. (AddressSanitizer's
# shadow memory alone is larger than the limit.)
if ldd "$kvvn" | grep -q libasan; then
  echo "built with AddressSanitizer: the address-space case is skipped"
else
mkdir -p "$work/vm"
("${run_env[@]}" TMPDIR="$work/vm" bash -c 'ulimit -v 250000; exec "$0"' "$kvvn" >/dev/null 2>"$work/vm.err") & pid=$!
boxed=no; up=no
for _ in $(seq 200); do
  box_up && boxed=yes && break
  intro_up && up=yes && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -TERM "$pid" 2>/dev/null; wait_end 4000
[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; pid=""
if [ $up = yes ]; then
  check "ulimit -v 250000: the intro ran and ended with status 0" "[ \"$rc\" = 0 ] && [ $boxed = no ]"
else
  # The player library may have failed to map first, which leaves its own
  # "no sound" line before the one that ends the intro.
  check "ulimit -v 250000: status 1, no box, and a last line naming the cause (status $rc, box: $boxed, $(tail -1 "$work/vm.err"))" \
    "[ \"$rc\" = 1 ] && [ $boxed = no ] && tail -1 $work/vm.err | grep -qx 'kvvn: not enough memory to run the intro' &&
     [ \$(grep -vc '^kvvn: no sound: ' $work/vm.err) -eq 1 ]"
fi
sleep 0.2
check "ulimit -v 250000: no box left behind" "! box_up"
fi

# 12. SDL's invisible drivers are refused when named; a library's own line
# does not precede the intro's "no display" line.
for driver in offscreen dummy; do
  env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=$driver TMPDIR="$work" timeout 20 "$kvvn" >/dev/null 2>"$work/drv.err"; rc=$?
  check "SDL_VIDEODRIVER=$driver is refused with status 1 and one line" \
    "[ $rc -eq 1 ] && [ \$(wc -l <$work/drv.err) -eq 1 ] && grep -q 'invisible \"$driver\" video driver, which is refused' $work/drv.err"
done
n=99; while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=":$n" "$kvvn" >/dev/null 2>"$work/nd.err"; rc=$?
check "no display, XDG_RUNTIME_DIR unset: status 1 and only the intro's own line ($(head -c 60 "$work/nd.err"))" \
  "[ $rc -eq 1 ] && [ \$(wc -l <$work/nd.err) -eq 1 ] && grep -q '^kvvn: no display' $work/nd.err"

# The music is prepared while the display is opened: what it would have
# said goes unsaid when there is no display (an audio driver that does not
# exist would say "no sound").
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$n" SDL_AUDIODRIVER=no-such-driver TMPDIR="$work" \
  "$kvvn" >/dev/null 2>"$work/nd2.err"; rc=$?
check "no display and no audio driver: status 1 and only the intro's own line ($(head -c 60 "$work/nd2.err"))" \
  "[ $rc -eq 1 ] && [ \$(wc -l <$work/nd2.err) -eq 1 ] && grep -q '^kvvn: no display' $work/nd2.err"

finish hostile_e2e
