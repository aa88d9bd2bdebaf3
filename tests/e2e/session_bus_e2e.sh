#!/usr/bin/env bash
# The intro and the D-Bus session bus, on a bare 800x600 Xvfb:
#   - with no bus named and none at the per-user socket, the intro shows
#     its window without running dbus-launch (which would fork at SDL's
#     start and could leave a bus daemon behind);
#   - a user who asks for autolaunch by name gets it: the same stand-in
#     dbus-launch then runs, which proves the first check could see it;
#   - a bus at the per-user socket ($XDG_RUNTIME_DIR/bus) with no address
#     named is still found and used: the intro is among its connections.
# usage: session_bus_e2e.sh KVVN WORKDIR
set -u
kvvn="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work/bin" "$work/run"
chmod 700 "$work/run"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need xdotool dbus-daemon dbus-send
start_x 800x600
export SDL_AUDIODRIVER=dummy

# A stand-in dbus-launch, first on PATH: it notes that it ran and offers no
# bus, so libdbus goes on without one.
cat >"$work/bin/dbus-launch" <<STUB
#!/bin/sh
echo "\$*" >>"$work/launched"
exit 1
STUB
chmod +x "$work/bin/dbus-launch"
export PATH="$work/bin:$PATH"

# run_intro LABEL [VAR=VALUE | -u VAR]...: the intro with that environment
# (through a script that execs it, so that $pid is the intro's), shown,
# then ended by SIGTERM; sets rc.
real_kvvn=$kvvn
run_intro() {
  local label=$1; shift
  printf '#!/bin/sh\nexec env %s "%s"\n' "$*" "$real_kvvn" >"$work/kvvn-env"
  chmod +x "$work/kvvn-env"
  kvvn="$work/kvvn-env"
  start_intro
  kvvn=$real_kvvn
  kill -TERM "$pid"; wait_end_or_kill 10000
  check "$label: the intro ends on SIGTERM with status 0 (${rc:-none})" "[ \"${rc:-x}\" = 0 ]"
}

rm -f "$work/launched"
run_intro "no bus" -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/run"
check "no bus: the intro's window came up without running dbus-launch" "[ ! -e $work/launched ]"

rm -f "$work/launched"
run_intro "autolaunch asked for" DBUS_SESSION_BUS_ADDRESS=autolaunch: XDG_RUNTIME_DIR="$work/run"
check "autolaunch asked for by name: dbus-launch ran ($(head -c 100 "$work/launched" 2>/dev/null))" \
  "grep -q -- --autolaunch $work/launched"

# A private bus at the per-user socket; the address it exports is for the
# checks only, the intro is started without it.
start_dbus "$work/run/bus"
intro_on_bus() {
  local name
  kill -0 "$pid" 2>/dev/null || return 2
  for name in $(dbus-send --bus="$DBUS_SESSION_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus / \
                  org.freedesktop.DBus.ListNames 2>/dev/null | grep -o '":[0-9.]*"' | tr -d '"'); do
    dbus-send --bus="$DBUS_SESSION_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" 2>/dev/null |
      grep -qw "uint32 $pid" && return 0
  done
  return 1
}
rm -f "$work/launched"
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/run" "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
wait_until 30000 intro_shown || die "the intro's window did not appear with a bus at the per-user socket: $(head -c 300 "$work/err")"
wait_until 10000 intro_on_bus
check "a bus at the per-user socket only: the intro is connected to it" "[ $? -eq 0 ]"
check "a bus at the per-user socket only: dbus-launch did not run" "[ ! -e $work/launched ]"
kill -TERM "$pid"; wait_end_or_kill 10000
check "a bus at the per-user socket only: the intro ends on SIGTERM with status 0 (${rc:-none})" "[ \"${rc:-x}\" = 0 ]"

finish session_bus
