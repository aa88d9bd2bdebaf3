#!/usr/bin/env bash
# What kvvn-capture does with its output when others or the system get in
# the way: another user's folders and symbolic links, a full disk, a file
# size limit, a FIFO, and how much memory a long WAV takes. Nothing here
# opens a window. The cases that need a second user or a mount run as root
# and are skipped with a message otherwise.
# usage: capture_output.sh KVVN_CAPTURE WORKDIR
set -u
capture="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work"; chmod 755 "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"  # check
cleanup() {
  [ -n "${mnt:-}" ] && umount "$mnt" 2>/dev/null
  [ -n "${shared:-}" ] && rm -rf "$shared"
  [ -n "${made_user:-}" ] && userdel "$attacker" 2>/dev/null
  true
}
trap cleanup EXIT

# The victim's own files, which nothing may touch.
mkdir -p "$work/home"
echo "the victim's shell set-up" >"$work/home/.bashrc"
echo "the victim's notes" >"$work/home/notes.txt"
cp "$work/home/.bashrc" "$work/bashrc.orig"; cp "$work/home/notes.txt" "$work/notes.orig"
victim_intact() { cmp -s "$work/home/.bashrc" "$work/bashrc.orig" && cmp -s "$work/home/notes.txt" "$work/notes.orig"; }

# --- The attack: another user makes the folder the manual's example uses,
# with symbolic links to the victim's files in it, and the victim runs the
# example. Every folder another user owns or can write to is refused.
attacker=kvvn-capture-att
if [ "$(id -u)" = 0 ]; then
  if ! id "$attacker" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$attacker" && made_user=1
  fi
fi
if [ "$(id -u)" != 0 ]; then
  echo "not root: the second-user attack cases are skipped (they need useradd)"
elif ! id "$attacker" >/dev/null 2>&1; then
  echo "cannot create a second user with useradd: the attack cases are skipped"
else
  # A shared folder like /tmp: sticky and writable by all.
  shared="$(mktemp -d /tmp/kvvn-capture-shared.XXXXXX)"; chmod 1777 "$shared"
  as_attacker() { setpriv --reuid="$attacker" --regid="$(id -g "$attacker")" --clear-groups -- "$@"; }
  as_attacker mkdir -m777 "$shared/frames"
  as_attacker ln -s "$work/home/.bashrc" "$shared/frames/tick-000001.png"
  as_attacker ln -s "$work/home/notes.txt" "$shared/frames/tune.wav"
  check "the attacker's folder and links are in place" \
    "[ -L $shared/frames/tick-000001.png ] && [ \"\$(stat -c %U $shared/frames)\" = $attacker ]"
  "$capture" --ticks 40 --out "$shared/frames" --audio "$shared/frames/tune.wav" 2>"$work/err"; rc=$?
  check "another user's folder writable by all is refused: status 2, one line naming the owner" \
    "[ $rc -eq 2 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q 'belongs to user' $work/err"
  check "the victim's files are untouched" victim_intact
  as_attacker chmod 755 "$shared/frames"
  "$capture" --ticks 1 --out "$shared/frames" 2>"$work/err"; rc=$?
  check "another user's folder that only they can write is refused too" \
    "[ $rc -eq 2 ] && grep -q 'belongs to user' $work/err && victim_intact"
  "$capture" --ticks 1 --out "$work/x" --audio "$shared/frames/tune.wav" 2>"$work/err"; rc=$?
  check "an --audio file in another user's folder is refused before anything is written" \
    "[ $rc -eq 2 ] && grep -q 'belongs to user' $work/err && victim_intact && [ ! -e $work/x ]"
  "$capture" --ticks 1 --out "$shared" 2>"$work/err"; rc=$?
  check "a shared sticky folder (like /tmp itself) is refused" \
    "[ $rc -eq 2 ] && grep -q 'other users can write' $work/err && [ ! -e $shared/tick-000001.png ]"
fi

# A folder of the victim's own that others can write to.
mkdir -p "$work/open"; chmod 777 "$work/open"
"$capture" --ticks 1 --out "$work/open" 2>"$work/err"; rc=$?
check "a folder of your own that others can write to is refused with one line" \
  "[ $rc -eq 2 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q 'other users can write' $work/err &&
   [ -z \"\$(ls -A $work/open)\" ]"

# --- Links in a folder of your own are replaced, never written through.
mkdir -p "$work/own"
ln -s "$work/home/.bashrc" "$work/own/tick-000001.png"
ln -s "$work/home/notes.txt" "$work/own/tune.wav"
"$capture" --ticks 1 --out "$work/own" --audio "$work/own/tune.wav"; rc=$?
check "links at the final names: the files replace the links, their targets stay as they were" \
  "[ $rc -eq 0 ] && victim_intact && [ ! -L $work/own/tick-000001.png ] && [ ! -L $work/own/tune.wav ] &&
   [ \"\$(identify -format %m $work/own/tick-000001.png)\" = PNG ] && [ \$(stat -c %s $work/own/tune.wav) -eq 4452 ]"
check "nothing but the finished files is left" "[ \"\$(ls -A $work/own | paste -sd' ')\" = 'tick-000001.png tune.wav' ]"

# --- A FIFO at --audio is refused at once instead of blocking for ever.
mkfifo "$work/fifo.wav"
timeout 20 "$capture" --ticks 1 --out "$work/f" --audio "$work/fifo.wav" 2>"$work/err"; rc=$?
check "--audio at a FIFO: refused at once with one line (status $rc)" \
  "[ $rc -eq 2 ] && grep -q 'not a regular file' $work/err && [ -p $work/fifo.wav ] && [ ! -e $work/f ]"

# --- A file-size limit: one line with the cause, nothing under a final
# name (the limit used to kill the tool and leave a partial PNG).
mkdir -p "$work/limit"
(ulimit -f 50; "$capture" --ticks 1 --out "$work/limit" 2>"$work/err"); rc=$?
check "a file-size limit gives status 1 and one line naming the file and the cause" \
  "[ $rc -eq 1 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q 'tick-000001.png\": File too large' $work/err"
check "a file-size limit leaves no file" "[ -z \"\$(ls -A $work/limit)\" ]"

# --- A full disk: the cause is named, an earlier good file survives and
# nothing half-written is left, for the WAV and for a video.
if [ "$(id -u)" != 0 ]; then
  echo "not root: the full disk cases are skipped (mounting a tmpfs needs root)"
else
  mnt="$work/full"; mkdir -p "$mnt"
  if ! mount -t tmpfs -o size=1m,mode=0755 tmpfs "$mnt"; then
    echo "cannot mount a tmpfs: the full disk cases are skipped"; mnt=""
  else
    "$capture" --ticks 40 --every 40 --out "$work/frames" --audio "$mnt/tune.wav"; rc=$?
    check "a good 1 s WAV on the small file system" "[ $rc -eq 0 ] && [ \$(stat -c %s $mnt/tune.wav) -eq 176444 ]"
    cp "$mnt/tune.wav" "$work/good.wav"
    "$capture" --ticks 400 --every 400 --out "$work/frames" --audio "$mnt/tune.wav" 2>"$work/err"; rc=$?
    check "WAV on a full disk: status 1, one line naming the file and the cause" \
      "[ $rc -eq 1 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q '$mnt/tune.wav\": No space left on device' $work/err"
    check "WAV on a full disk: the earlier WAV is intact and nothing else is left" \
      "cmp -s $mnt/tune.wav $work/good.wav && [ \"\$(ls -A $mnt)\" = tune.wav ]"
    if "$capture" --help | grep -q -- --video; then
      "$capture" --video "$mnt/v.mkv" --ticks 80 --size 800x600 2>"$work/err"; rc=$?
      check "video on a full disk: status 1, one line naming the file and the cause" \
        "[ $rc -eq 1 ] && [ \$(wc -l <$work/err) -eq 1 ] && grep -q '$mnt/v.mkv\": No space left on device' $work/err"
      check "video on a full disk: nothing is left" "[ \"\$(ls -A $mnt)\" = tune.wav ]"
    fi
    umount "$mnt"; mnt=""
  fi
fi

# --- The WAV is written as it goes: a 5-minute WAV (53 MB) costs the tool
# no more memory than a 1-tick one, give or take 16 MB (it used to hold the
# samples twice over, 106 MB here).
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
small=$(peak_kb "$capture" --ticks 1 --out "$work/m1" --audio "$work/m1.wav")
large=$(peak_kb "$capture" --ticks 12000 --every 12000 --out "$work/m2" --audio "$work/m2.wav")
check "peak memory for a 53 MB WAV ($large KB) is within 16 MB of a 1-tick run's ($small KB)" \
  "[ \$(stat -c %s $work/m2.wav) -eq $(( 44 + 4 * 12000 * 44100 / 40 )) ] && [ $(( large - small )) -lt 16384 ]"

[ $fail -eq 0 ] && echo "capture_output: all passed"
exit $fail
