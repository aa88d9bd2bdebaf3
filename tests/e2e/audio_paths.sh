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
# end it with status 0 through the normal shut-down, before the watchdog,
# again and again. The pulseaudio path also covers a window-close request, SIGINT and SIGHUP; the alsa path also
# the one line the intro prints when there is no sound server.
# usage: audio_paths.sh PATH KVVN AUDIO_MATCH SEND_CLOSE WORKDIR
set -u
path="$1"; kvvn="$2"; match="$3"; send_close="$4"; work="$5"
rm -rf "$work"; mkdir -p "$work"; chmod 700 "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_x 800x600
need xdotool
# Each ending is repeated (KVVN_E2E_EXIT_REPEATS times, 5 by default; the
# sanitizer run, where the point is memory errors, not timing, does each
# once). Every run must end with status 0 and nothing on stderr: through the
# normal shut-down, before the 2 s watchdog, which would end it with status
# 1 and its line. How long each took is printed; that time depends on the
# machine's load and is not a pass condition.
repeats=${KVVN_E2E_EXIT_REPEATS:-5}

# A private home and runtime folder; nothing of the machine's own sound set-up.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PIPEWIRE_REMOTE AUDIODEV SDL_AUDIODRIVER DBUS_SESSION_BUS_ADDRESS

# Ends the intro with way $1 (Escape, close, TERM, INT, HUP) $2 times; each
# run must print nothing on stderr and end with 0 (see above).
endings() {
  local way=$1 n=$2 worst=0 bad=0 times="" median
  for _ in $(seq "$n"); do
    start_intro
    case $way in
      Escape) keys_to_intro Escape ;;
      close) "$send_close" kVVN ;;
      *) kill -"$way" "$pid" ;;
    esac
    wait_end_or_kill 3000
    times="$times $took"
    [ "$took" -gt "$worst" ] && worst=$took
    if [ "$rc" != 0 ] || [ -s "$work/err" ]; then
      bad=1; echo "  $way: status ${rc:-none} after $took ms; stderr: $(head -c 300 "$work/err")"
    fi
  done
  median=$(echo $times | tr ' ' '\n' | sort -n | sed -n "$(( (n + 1) / 2 ))p")
  echo "  $path, $way: ms to exit:$times"
  check "$way ends the intro with status 0, $n times out of $n (median $median ms, slowest $worst ms), nothing on stderr" \
    "[ $bad -eq 0 ]"
}
# Records the sink's monitor while the intro plays for $2 s; the recording
# must be the tune.
record_and_match() {
  local source=$1 seconds=$2 tolerance=${3:-0}
  parec -d "$source" --format=s16le --rate=44100 --channels=2 --raw >"$work/rec.raw" 2>"$work/parec.err" &
  local rec=$!
  # parec is recording once the server lists its stream.
  wait_until 10000 recording || die "parec did not start recording $source$(last_line "$work/parec.err")"
  start_intro
  sleep "$seconds"  # the stretch of the tune that is recorded
  check "the intro runs and says nothing on stderr" "kill -0 $pid 2>/dev/null && [ ! -s $work/err ]"
  kill -TERM "$pid"; wait_end_or_kill 3000
  sleep 0.2; kill "$rec"; wait "$rec" 2>/dev/null
  local result; result=$("$match" "$work/rec.raw" 2 "$tolerance"); local mrc=$?
  echo "  $result"
  check "what reaches the sink is the tune ($result)" "[ $mrc -eq 0 ]"
}

recording() { [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; }

case $path in
alsa)
  echo 'pcm.!default { type null }' >"$HOME/.asoundrc"
  export SDL_AUDIODRIVER=alsa
  start_intro
  check "the intro plays through ALSA's null device without a word on stderr" \
    "kill -0 $pid 2>/dev/null && [ ! -s $work/err ]"
  kill -TERM "$pid"; wait_end_or_kill 3000
  endings Escape "$repeats"
  endings TERM "$repeats"
  # No sound server at all: one line, none of the back ends' own chatter
  # (libpipewire complains about its missing configuration, ALSA about
  # missing cards). The line comes before the window.
  mkdir -p "$work/noconf"
  for drv in pipewire pulseaudio "alsa AUDIODEV=hw:99,0"; do
    case $drv in
      alsa*) SDL_AUDIODRIVER=alsa AUDIODEV=hw:99,0 start_intro ;;
      *) SDL_AUDIODRIVER=$drv PIPEWIRE_CONFIG_DIR="$work/noconf" start_intro ;;
    esac
    kill -TERM "$pid"; wait_end_or_kill 3000
    check "no sound server ($drv): exactly one line, \"no sound\" ($(tr '\n' '|' <"$work/err"))" \
      "[ \"$rc\" = 0 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q '^kvvn: no sound: ' $work/err"
  done
  ;;
pulseaudio)
  need parec
  start_pulseaudio "$work/run/pulse.sock" kvvn_null
  export SDL_AUDIODRIVER=pulseaudio
  record_and_match kvvn_null.monitor 4
  endings Escape "$repeats"
  endings TERM "$repeats"
  for way in close INT HUP; do endings $way $(( repeats < 3 ? repeats : 3 )); done
  ;;
pipewire)
  need parec
  # PipeWire finds its socket in $XDG_RUNTIME_DIR; wireplumber and
  # pipewire-pulse are its clients. A D-Bus session bus of our own keeps
  # them from looking for the machine's.
  start_dbus "$work/run/bus"
  start_pipewire
  # No session manager yet: nothing links the intro's stream, and SDL waits
  # for it for ever while opening the output, in the set-up sequence: the
  # intro is there once pipewire lists its stream.
  SDL_AUDIODRIVER=pipewire "$kvvn" >"$work/out" 2>"$work/err" & pid=$!
  stream_waiting() { kill -0 "$pid" 2>/dev/null || return 2; pw-cli ls Node 2>/dev/null | grep -q 'node.name = "Audio Stream"'; }
  wait_until 20000 stream_waiting || echo "  (pipewire never listed the intro's stream: $(pw-cli ls Node 2>&1 | grep node.name | tr '\n' ' '))"
  # The 2 s shut-down watchdog ends it; its line proves that it was the
  # watchdog and not the kill below. The wait leaves room for a loaded
  # machine; the watchdog's own timing is checked in the watchdog case.
  kill -TERM "$pid"; wait_end_or_kill 6000
  check "with no session manager, SIGTERM still ends the intro through the watchdog ($took ms, status ${rc:-none}: $(tr '\n' '|' <"$work/err"))" \
    "[ -n \"$rc\" ] && [ \"\$(cat $work/err)\" = 'kvvn: the shut-down did not finish within 2 s; ending the process' ]"
  start_pipewire_pulse kvvn_null
  export SDL_AUDIODRIVER=pipewire
  record_and_match kvvn_null.monitor 4 4
  endings Escape "$repeats"
  endings TERM "$repeats"
  ;;
watchdog)
  # KVVN is the intro with a stand-in player whose BASSMOD_Free never
  # returns: after Escape the watchdog ends it 2 s into the shut-down, with
  # its one line. The clock starts before the key is sent, so the shut-down
  # cannot have begun earlier: an end sooner than 2 s is the watchdog's
  # fault, whatever the load (10 ms are left for the wall clock, which date
  # reads, against the alarm's own). The upper bound is about time too (a
  # watchdog that fires late or never), but what lies between the clock and
  # the shut-down (starting xdotool twice, the intro reading the key) and
  # between the alarm and this script seeing the end takes longer on a busy
  # machine: 6 s beyond the 2 leave room for a load of 20 on two cores.
  export SDL_AUDIODRIVER=dummy KVVN_FAKE_BASSMOD_FREE_HANGS=1
  start_intro
  t0=$(now_ms)
  keys_to_intro Escape
  wait_end_or_kill 12000
  took=$(( $(now_ms) - t0 ))
  check "a shut-down that hangs ends 2 s in with status 1 ($took ms from the key, status ${rc:-none})" \
    "[ \"$rc\" = 1 ] && [ $took -ge 1990 ] && [ $took -le 8000 ]"
  check "with one line on stderr ($(tr '\n' '|' <"$work/err"))" \
    "[ \"\$(cat $work/err)\" = 'kvvn: the shut-down did not finish within 2 s; ending the process' ]"
  ;;
*) echo "unknown path $path"; exit 2 ;;
esac

finish "audio_paths $path"
