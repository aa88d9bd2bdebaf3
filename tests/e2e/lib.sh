# Helpers every end-to-end script shares. Source it after setting `work`
# (the test's scratch folder, which must exist) and, for start_intro, `kvvn`
# (the program to start).
#
# Every server a test starts (Xvfb, openbox, weston, dbus, PulseAudio,
# PipeWire) is proven to answer before the test goes on; one that never
# does ends the test with one line naming it. Each check first makes sure
# that every server started here is still running, so a server that dies
# later is named too, never mistaken for a fault of the intro.
#
# It sets an EXIT trap that ends the intro and then every server it started,
# the last started first; a script adds steps of its own with `at_exit CMD`.
#
# KVVN_E2E_KILL_AFTER_START=NAME (Xvfb, openbox, ...) ends that server as
# soon as it has been proven up: a test of these checks themselves.

fail=0
pid=""               # the intro started by start_intro, empty once it ended
server_pids=()
server_names=()
server_logs=()
exit_steps=()

# check NAME CONDITION: prints ok or FAIL, and a failure sets fail=1.
check() {
  servers_alive || exit 1
  if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi
}
# The end of a script: NAME, all passed, and the status.
finish() {
  servers_alive || fail=1
  if [ "$fail" -eq 0 ]; then echo "$1: all passed"; fi
  exit "$fail"
}
die() { echo "FAIL: $*"; exit 1; }
skip() { echo "$*: skipped"; exit 77; }
# need TOOL...: skips the test when a tool is not installed.
need() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}
now_ms() { date +%s%3N; }

# wait_until MS COMMAND...: runs COMMAND every 50 ms until it succeeds
# (status 0) or MS milliseconds have passed (status 1). COMMAND returning 2
# means it never will: wait_until gives up at once with status 2.
wait_until() {
  local limit=$1 t0 r; shift
  t0=$(now_ms)
  while :; do
    "$@"; r=$?
    if [ $r -eq 0 ]; then return 0; fi
    if [ $r -eq 2 ]; then return 2; fi
    if [ $(( $(now_ms) - t0 )) -ge "$limit" ]; then return 1; fi
    sleep 0.05
  done
}
# Servers come up more slowly in the sanitizer build and on a busy machine.
server_ms=${KVVN_E2E_SERVER_MS:-20000}

at_exit() { exit_steps+=("$*"); }
stop_all() {
  local i step
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  for step in "${exit_steps[@]}"; do eval "$step" 2>/dev/null; done
  for ((i = ${#server_pids[@]} - 1; i >= 0; i--)); do
    kill "${server_pids[i]}" 2>/dev/null && wait "${server_pids[i]}" 2>/dev/null
  done
  true
}
trap stop_all EXIT

# add_server NAME PID LOG: remembers a server for servers_alive and stop_all.
add_server() { server_names+=("$1"); server_pids+=("$2"); server_logs+=("$3"); }
# A server proven up: ends it here when the self-test asks for that.
server_up() {
  local name=$1 p=$2
  if [ "${KVVN_E2E_KILL_AFTER_START:-}" = "${name%% *}" ]; then
    echo "(KVVN_E2E_KILL_AFTER_START: ending $name, pid $p)"
    kill -KILL "$p" 2>/dev/null; wait "$p" 2>/dev/null
  fi
  true
}
# Every server started here still runs; otherwise names the first that
# ended (with the last line of its log) and fails.
servers_alive() {
  local i st
  for i in "${!server_pids[@]}"; do
    if ! kill -0 "${server_pids[i]}" 2>/dev/null; then
      wait "${server_pids[i]}" 2>/dev/null; st=$?
      echo "FAIL: ${server_names[i]} (pid ${server_pids[i]}) ended while the test ran (status $st)$(last_line "${server_logs[i]}")"
      return 1
    fi
  done
  return 0
}
last_line() { [ -s "$1" ] && printf '; its log: %s' "$(grep -v '^\s*$' "$1" | tail -n1 | cut -c1-200)"; }
# A server did not come up: names a server it relies on if that one ended,
# otherwise this one.
not_up() {
  servers_alive || exit 1
  die "$1"
}

# start_x WxH: an Xvfb of that size on a free display number, proven to be
# ours and to answer; exports DISPLAY. Other tests and suites start servers
# too, so a number whose server fails to come up is given up for another.
x_answers() {  # NUMBER PID
  kill -0 "$2" 2>/dev/null || return 2
  [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock")" = "$2" ] || return 1
  xdpyinfo -display ":$1" >/dev/null 2>&1
}
start_x() {
  local attempt n p log
  need Xvfb xdpyinfo
  for attempt in 1 2 3 4 5; do
    n=$(( 200 + RANDOM % 700 ))
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    log="$work/xvfb-$n.log"
    # -noreset: the screen keeps its state when the last client leaves, so
    # a size left behind by the intro shows.
    Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp -noreset >"$log" 2>&1 & p=$!
    if wait_until "$server_ms" x_answers "$n" "$p"; then
      add_server "Xvfb :$n" "$p" "$log"
      export DISPLAY=":$n"
      server_up "Xvfb :$n" "$p"
      return 0
    fi
    kill "$p" 2>/dev/null; wait "$p" 2>/dev/null
    echo "  Xvfb :$n did not come up$(last_line "$log"); trying another number"
  done
  die "Xvfb did not come up on any of 5 display numbers$(last_line "$log")"
}

# start_openbox: openbox on $DISPLAY, proven to manage the screen: the root
# window names a check window, and that window (which the manager owns)
# exists and is named Openbox.
wm_manages() {  # PID
  local check_window
  kill -0 "$1" 2>/dev/null || return 2
  check_window=$(xprop -display "$DISPLAY" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*$') ||
    return 1
  xprop -display "$DISPLAY" -id "$check_window" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
start_openbox() {
  local p log="$work/openbox.log"
  need openbox xprop
  openbox --sm-disable >"$log" 2>&1 & p=$!
  add_server openbox "$p" "$log"
  wait_until "$server_ms" wm_manages "$p" || not_up "openbox did not come up on $DISPLAY$(last_line "$log")"
  server_up openbox "$p"
}

# start_weston RUNTIME_DIR SOCKET WxH: weston with its X11 back end on
# $DISPLAY (it has a seat, which the headless one lacks, and its output is
# an X window that a screenshot shows), proven to answer Wayland clients;
# sets weston_window to its output window.
weston_answers() {  # PID RUNTIME SOCKET
  kill -0 "$1" 2>/dev/null || return 2
  XDG_RUNTIME_DIR="$2" WAYLAND_DISPLAY="$3" weston-info >/dev/null 2>&1 || return 1
  weston_window=$(xwininfo -root -tree 2>/dev/null | awk '/"Weston Compositor/ {print $1; exit}')
  [ -n "$weston_window" ] && xwininfo -id "$weston_window" 2>/dev/null | grep -q 'Map State: IsViewable'
}
start_weston() {
  local p log="$work/weston.log"
  need weston weston-info
  XDG_RUNTIME_DIR="$1" weston --backend=x11-backend.so --use-pixman --no-config --socket="$2" \
    --width="${3%x*}" --height="${3#*x}" >"$log" 2>&1 & p=$!
  add_server weston "$p" "$log"
  wait_until "$server_ms" weston_answers "$p" "$1" "$2" || not_up "weston did not come up on $DISPLAY$(last_line "$log")"
  server_up weston "$p"
}

# start_dbus ADDRESS_FILE: a private D-Bus session bus, proven to answer;
# exports DBUS_SESSION_BUS_ADDRESS.
dbus_answers() {  # PID
  kill -0 "$1" 2>/dev/null || return 2
  dbus-send --bus="$DBUS_SESSION_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
}
start_dbus() {
  local p log="$work/dbus.log"
  need dbus-daemon dbus-send
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$1"
  dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >"$log" 2>&1 & p=$!
  add_server dbus-daemon "$p" "$log"
  wait_until "$server_ms" dbus_answers "$p" || not_up "dbus-daemon did not come up$(last_line "$log")"
  server_up dbus-daemon "$p"
}

# start_pulseaudio SOCKET SINK: a private pulseaudio on SOCKET with a null
# sink SINK (44,100 Hz, 16-bit stereo) as its default, proven to answer
# with it; exports what its clients need.
sink_ready() {  # PID SINK
  kill -0 "$1" 2>/dev/null || return 2
  pactl list short sinks 2>/dev/null | grep -q "$2"
}
pulse_env() {
  export PULSE_SERVER="unix:$1" PULSE_CLIENTCONFIG="$work/client.conf"
  echo "autospawn = no" >"$work/client.conf"
}
start_pulseaudio() {
  local p log="$work/pulseaudio.log"
  need pulseaudio pactl
  pulseaudio -n --daemonize=no --use-pid-file=no --disallow-exit --exit-idle-time=-1 \
    --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix socket=$1 auth-anonymous=1" \
    -L "module-null-sink sink_name=$2 rate=44100 format=s16le channels=2" >"$log" 2>&1 & p=$!
  add_server pulseaudio "$p" "$log"
  pulse_env "$1"
  wait_until "$server_ms" sink_ready "$p" "$2" || not_up "pulseaudio did not come up with its sink $2$(last_line "$log")"
  pactl set-default-sink "$2"
  server_up pulseaudio "$p"
}

# start_pipewire: a private pipewire in $XDG_RUNTIME_DIR, proven to answer.
pipewire_answers() {  # PID
  kill -0 "$1" 2>/dev/null || return 2
  [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && pw-cli info 0 2>/dev/null | grep -q 'PipeWire:Interface:Core'
}
start_pipewire() {
  local p log="$work/pipewire.log"
  need pipewire pw-cli
  pipewire >"$log" 2>&1 & p=$!
  add_server pipewire "$p" "$log"
  wait_until "$server_ms" pipewire_answers "$p" || not_up "pipewire did not come up$(last_line "$log")"
  server_up pipewire "$p"
}
# start_pipewire_pulse SINK: wireplumber and pipewire-pulse on that
# pipewire, with a null sink SINK as the default, proven to answer with it.
pipewire_pulse_ready() {  # WIREPLUMBER_PID PULSE_PID SINK
  kill -0 "$1" 2>/dev/null && kill -0 "$2" 2>/dev/null || return 2
  pactl info >/dev/null 2>&1 || return 1
  pactl list short sinks 2>/dev/null | grep -q "$3" && return 0
  pactl load-module module-null-sink sink_name="$3" rate=44100 format=s16le channels=2 >/dev/null 2>&1
  return 1
}
start_pipewire_pulse() {
  local wp pp
  need wireplumber pipewire-pulse pactl
  wireplumber >"$work/wireplumber.log" 2>&1 & wp=$!
  add_server wireplumber "$wp" "$work/wireplumber.log"
  pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 & pp=$!
  add_server pipewire-pulse "$pp" "$work/pipewire-pulse.log"
  pulse_env "$XDG_RUNTIME_DIR/pulse/native"
  wait_until "$server_ms" pipewire_pulse_ready "$wp" "$pp" "$1" ||
    not_up "pipewire-pulse did not come up with its sink $1$(last_line "$work/pipewire-pulse.log")"
  pactl set-default-sink "$1"
  server_up wireplumber "$wp"
  server_up pipewire-pulse "$pp"
}

# start_intro [ARGS...]: starts the intro ($kvvn, output in $work/out and
# $work/err) and waits until its window is on screen; a window that never
# comes, or an intro that ends first, fails the test with one line.
intro_window() {  # prints the intro's visible window, if any
  xdotool search --onlyvisible --pid "$pid" --name '^kVVN$' 2>/dev/null | head -n1
}
intro_shown() {
  kill -0 "$pid" 2>/dev/null || return 2
  [ -n "$(intro_window)" ]
}
start_intro() {
  local r
  "$kvvn" "$@" >"$work/out" 2>"$work/err" & pid=$!
  wait_until "${KVVN_E2E_START_MS:-30000}" intro_shown; r=$?
  [ $r -eq 0 ] && return 0
  servers_alive || exit 1
  if [ $r -eq 2 ]; then
    wait "$pid"; r=$?; pid=""
    die "the intro ended (status $r) before its window appeared: $(head -c 300 "$work/err")"
  fi
  die "the intro's window did not appear within ${KVVN_E2E_START_MS:-30000} ms"
}
# Gives the intro's window the keyboard focus and sends it keys.
keys_to_intro() {
  xdotool search --pid "$pid" --name '^kVVN$' windowfocus >/dev/null 2>&1
  xdotool key "$@"
}

# wait_end MS: waits up to MS ms for the intro ($pid) to end; sets rc (empty
# while it still runs) and took, and clears pid once it has ended.
wait_end() {
  local t0; t0=$(now_ms); rc=""
  while [ $(( $(now_ms) - t0 )) -lt "$1" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; rc=$?; break; fi
    sleep 0.01
  done
  took=$(( $(now_ms) - t0 ))
  [ -n "$rc" ] && pid=""
  true
}
# As wait_end, but an intro still running then is killed, so that the next
# run starts clean.
wait_end_or_kill() {
  wait_end "$1"
  if [ -z "$rc" ]; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  pid=""
}
