#!/usr/bin/env bash
# The intro on a real audio path, with no sound card: the test starts (and
# afterwards stops) what the path needs on private sockets and folders.
#   alsa        ALSA's null device as the default PCM (a private HOME's
#               .asoundrc), SDL_AUDIODRIVER=alsa.
#   pulseaudio  a private pulseaudio daemon with a null sink; its monitor is
#               recorded and must be the tune, sample for sample.
#   pipewire    a private pipewire + wireplumber + pipewire-pulse with a
#               null sink, SDL_AUDIODRIVER=pipewire; recorded the same way
#               (PipeWire resamples through its 48 kHz graph, so the
#               recording is matched by cross-correlation). Also pipewire
#               without its session manager, where opening the output never
#               returns: SIGTERM must still end the intro (the watchdog).
# On each: the intro plays without a "no sound" line, and Escape and SIGTERM
# end it with status 0 within 0.5 s (median; no run over 1.5 s), again and
# again. The pulseaudio path
# also covers a window-close request, SIGINT and SIGHUP; the alsa path also
# the one line the intro prints when there is no sound server.
# usage: audio_paths.sh PATH KVVN AUDIO_MATCH SEND_CLOSE WORKDIR
set -u
path="$1"; kvvn="$2"; match="$3"; send_close="$4"; work="$5"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "no X display: skipped"; exit 77
fi
rm -rf "$work"; mkdir -p "$work"; chmod 700 "$work"
repeats=${KVVN_EXIT_REPEATS:-5}
# The intro is to be gone within 0.5 s: the median of the runs must be
# within target_ms. A single run on a loaded 2-core machine, and now and then
# one PulseAudio ending, can take about a second, so each run must only be
# within limit_ms; a hang, or an ending by the 2 s watchdog (status 1),
# fails either way. The sanitizer run, where everything is slower, widens
# both (KVVN_E2E_EXIT_TARGET_MS, KVVN_E2E_EXIT_MS).
target_ms=${KVVN_E2E_EXIT_TARGET_MS:-500}
limit_ms=${KVVN_E2E_EXIT_MS:-1500}
fail=0
pid=""; daemons=()
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  for d in "${daemons[@]}"; do kill "$d" 2>/dev/null; done
  for d in "${daemons[@]}"; do wait "$d" 2>/dev/null; done
  true
}
trap cleanup EXIT

# A private home and runtime folder; nothing of the machine's own sound set-up.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PIPEWIRE_REMOTE AUDIODEV SDL_AUDIODRIVER DBUS_SESSION_BUS_ADDRESS

start_intro() {
  "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
  xdotool search --sync --onlyvisible --name '^kVVN$' >/dev/null 2>&1 &
  local waiter=$!
  for _ in $(seq 150); do kill -0 $waiter 2>/dev/null || break; sleep 0.1; done
  kill $waiter 2>/dev/null
  sleep "${1:-0.5}"
}
# Waits up to $1 ms for the intro to end (lib.sh); one that has not ended
# by then is killed, so that the next run starts clean.
wait_end_or_kill() {
  wait_end "$1"
  if [ -z "$rc" ]; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  pid=""
}
# Ends the intro with way $1 (Escape, close, TERM, INT, HUP) $2 times; each
# run must print nothing on stderr and end with 0 within the limits above.
endings() {
  local way=$1 n=$2 worst=0 bad=0 times="" median
  for _ in $(seq "$n"); do
    start_intro 0.3
    case $way in
      Escape) xdotool search --name '^kVVN$' windowfocus >/dev/null 2>&1; xdotool key Escape ;;
      close) "$send_close" kVVN ;;
      *) kill -"$way" "$pid" ;;
    esac
    wait_end_or_kill 3000
    times="$times $took"
    [ "$took" -gt "$worst" ] && worst=$took
    if [ "$rc" != 0 ] || [ "$took" -gt $limit_ms ] || [ -s "$work/err" ]; then
      bad=1; echo "  $way: status ${rc:-none} after $took ms; stderr: $(head -c 300 "$work/err")"
    fi
  done
  median=$(echo $times | tr ' ' '\n' | sort -n | sed -n "$(( (n + 1) / 2 ))p")
  echo "  $path, $way: ms to exit:$times"
  check "$way ends the intro with status 0, $n times out of $n (median $median ms, slowest $worst ms), nothing on stderr" \
    "[ $bad -eq 0 ] && [ $median -le $target_ms ]"
}
# Records the sink's monitor while the intro plays for $1 s; the recording
# must be the tune.
record_and_match() {
  local source=$1 seconds=$2 tolerance=${3:-0}
  parec -d "$source" --format=s16le --rate=44100 --channels=2 --raw >"$work/rec.raw" 2>"$work/parec.err" &
  local rec=$!
  sleep 0.3
  start_intro "$seconds"
  check "the intro runs and says nothing on stderr" "kill -0 $pid 2>/dev/null && [ ! -s $work/err ]"
  kill -TERM "$pid"; wait_end_or_kill 3000
  sleep 0.2; kill "$rec"; wait "$rec" 2>/dev/null
  local result; result=$("$match" "$work/rec.raw" 2 "$tolerance"); local mrc=$?
  echo "  $result"
  check "what reaches the sink is the tune ($result)" "[ $mrc -eq 0 ]"
}

pulse_env() {
  export PULSE_SERVER="unix:$1" PULSE_CLIENTCONFIG="$work/client.conf"
  echo "autospawn = no" >"$work/client.conf"
}
wait_for_sink() {
  for _ in $(seq 100); do pactl list short sinks 2>/dev/null | grep -q "$1" && return 0; sleep 0.1; done
  return 1
}

case $path in
alsa)
  echo 'pcm.!default { type null }' >"$HOME/.asoundrc"
  export SDL_AUDIODRIVER=alsa
  start_intro 1
  check "the intro plays through ALSA's null device without a word on stderr" \
    "kill -0 $pid 2>/dev/null && [ ! -s $work/err ]"
  kill -TERM "$pid"; wait_end_or_kill 3000
  endings Escape "$repeats"
  endings TERM "$repeats"
  # No sound server at all: one line, none of the back ends' own chatter
  # (libpipewire complains about its missing configuration, ALSA about
  # missing cards).
  mkdir -p "$work/noconf"
  for drv in pipewire pulseaudio "alsa AUDIODEV=hw:99,0"; do
    # shellcheck disable=SC2086
    env SDL_AUDIODRIVER=$drv PIPEWIRE_CONFIG_DIR="$work/noconf" "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
    sleep 2; kill -TERM "$pid"; wait_end_or_kill 3000
    check "no sound server ($drv): exactly one line, \"no sound\" ($(tr '\n' '|' <"$work/err"))" \
      "[ \"$rc\" = 0 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q '^kvvn: no sound: ' $work/err"
  done
  ;;
pulseaudio)
  command -v pulseaudio >/dev/null && command -v parec >/dev/null || { echo "pulseaudio not installed: skipped"; exit 77; }
  sock="$work/run/pulse.sock"
  pulseaudio -n --daemonize=no --use-pid-file=no --disallow-exit --exit-idle-time=-1 \
    --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix socket=$sock auth-anonymous=1" \
    -L "module-null-sink sink_name=kvvn_null rate=44100 format=s16le channels=2" \
    >"$work/daemon.log" 2>&1 &
  daemons+=($!)
  pulse_env "$sock"
  check "a private pulseaudio with a null sink starts" "wait_for_sink kvvn_null"
  pactl set-default-sink kvvn_null
  export SDL_AUDIODRIVER=pulseaudio
  record_and_match kvvn_null.monitor 4
  endings Escape "$repeats"
  endings TERM "$repeats"
  for way in close INT HUP; do endings $way 3; done
  ;;
pipewire)
  for tool in pipewire wireplumber pipewire-pulse parec; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 77; }
  done
  # PipeWire finds its socket in $XDG_RUNTIME_DIR; wireplumber and
  # pipewire-pulse are its clients. A D-Bus session bus of our own keeps
  # them from looking for the machine's.
  if command -v dbus-daemon >/dev/null; then
    dbus-daemon --session --nofork --print-address=3 --address="unix:path=$work/run/bus" 3>"$work/bus" &
    daemons+=($!)
    for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bus"
  fi
  pipewire >"$work/pipewire.log" 2>&1 & daemons+=($!)
  for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
  # No session manager yet: nothing links the intro's stream, and SDL waits
  # for it for ever while opening the output, in the set-up sequence.
  SDL_AUDIODRIVER=pipewire "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
  sleep 2; kill -TERM "$pid"; wait_end_or_kill 2600
  check "with no session manager, SIGTERM still ends the intro within 2.6 s ($took ms, status ${rc:-none}: $(tr '\n' '|' <"$work/err"))" \
    "[ -n \"$rc\" ] && [ \"\$(cat $work/err)\" = 'kvvn: the shut-down did not finish within 2 s; ending the process' ]"
  wireplumber >"$work/wireplumber.log" 2>&1 & daemons+=($!)
  pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 & daemons+=($!)
  pulse_env "$work/run/pulse/native"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl load-module module-null-sink sink_name=kvvn_null rate=44100 format=s16le channels=2 >/dev/null
  check "a private pipewire with a null sink starts" "wait_for_sink kvvn_null"
  pactl set-default-sink kvvn_null
  export SDL_AUDIODRIVER=pipewire
  record_and_match kvvn_null.monitor 4 4
  endings Escape "$repeats"
  endings TERM "$repeats"
  ;;
watchdog)
  # KVVN is the intro with a stand-in player whose BASSMOD_Free never
  # returns: after Escape the watchdog ends it 2 s into the shut-down, with
  # its one line.
  export SDL_AUDIODRIVER=dummy KVVN_FAKE_BASSMOD_FREE_HANGS=1
  start_intro 0.3
  xdotool search --name '^kVVN$' windowfocus >/dev/null 2>&1; xdotool key Escape
  t0=$(now_ms)
  wait_end_or_kill 4000
  took=$(( $(now_ms) - t0 ))
  check "a shut-down that hangs ends after 2 s with status 1 ($took ms, status ${rc:-none})" \
    "[ \"$rc\" = 1 ] && [ $took -ge 1900 ] && [ $took -le 3000 ]"
  check "with one line on stderr ($(tr '\n' '|' <"$work/err"))" \
    "[ \"\$(cat $work/err)\" = 'kvvn: the shut-down did not finish within 2 s; ending the process' ]"
  ;;
*) echo "unknown path $path"; exit 2 ;;
esac

[ $fail -eq 0 ] && echo "audio_paths $path: all passed"
exit $fail
