#!/usr/bin/env bash
# scripts/web-libopenmpt.sh's cache, with stand-ins for apt and Emscripten
# (a tiny source tree; em++ logs what it compiles and writes a one-line
# object; emar concatenates): a second clone uses the cached build without
# compiling, a failed build leaves nothing that is later trusted and goes on
# where it stopped, two runs at once compile each file once, and a cache
# other users could write to, or KVVN_WEB_CACHE=0, builds in the clone.
# usage: libopenmpt_cache.sh WORKDIR
set -u
work="$1"
script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/web-libopenmpt.sh"
rm -rf "$work"; mkdir -p "$work/bin"; chmod 700 "$work"
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }

cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
# update: nothing; source: the tiny tree in the current folder.
case " $* " in
  *" source "*)
    d=libopenmpt-0.6.9
    mkdir -p $d/libopenmpt $d/common $d/soundlib/plugins/dmo
    for f in libopenmpt/libopenmpt.h libopenmpt/libopenmpt.hpp libopenmpt/libopenmpt_c.cpp \
             libopenmpt/libopenmpt_cxx.cpp libopenmpt/libopenmpt_impl.cpp libopenmpt/libopenmpt_ext_impl.cpp \
             common/one.cpp common/two.cpp soundlib/three.cpp soundlib/plugins/dmo/four.cpp; do
      echo "$f" >"$d/$f"
    done ;;
esac
EOF
cat >"$work/bin/apt-cache" <<'EOF'
#!/bin/sh
echo "Version: 0.6.9-1"
EOF
cat >"$work/bin/em++" <<'EOF'
#!/bin/sh
# --version: FAKE_EM_VERSION; -c SRC -o OBJ: logs SRC, fails for FAKE_EM_FAIL.
[ "$1" = --version ] && { echo "emcc ${FAKE_EM_VERSION:-1.0}"; exit 0; }
while [ $# -gt 0 ]; do
  case $1 in -c) src=$2; shift ;; -o) obj=$2; shift ;; esac
  shift
done
echo "$src" >>"$FAKE_EM_LOG"
sleep "${FAKE_EM_SLEEP:-0}"
case $src in *"${FAKE_EM_FAIL:-none}") exit 1 ;; esac
echo "object of $src" >"$obj"
EOF
cat >"$work/bin/emar" <<'EOF'
#!/bin/sh
shift; out=$1; shift; cat "$@" >"$out"
EOF
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH" KVVN_WEB_JOBS=2 FAKE_EM_LOG="$work/em.log"
unset KVVN_WEB_CACHE
: >"$FAKE_EM_LOG"
compiled() { grep -c . "$FAKE_EM_LOG"; }
sources=8

# A first clone fills the cache; a second one uses it.
export XDG_CACHE_HOME="$work/cache1"
dir=$("$script" "$work/cloneA" 2>"$work/a.err"); st=$?
check "a first run builds into the cache (status $st, $dir)" \
  "[ $st -eq 0 ] && [[ '$dir' == '$XDG_CACHE_HOME'/kvvn/libopenmpt-0.6.9-wasm-* ]]"
check "with the archive of every source, the headers and no build folder left" \
  "[ \$(grep -c object '$dir/libopenmpt.a') -eq $sources ] && [ -f '$dir/include/libopenmpt/libopenmpt.hpp' ] &&
   [ \$(compiled) -eq $sources ] && ! ls -d '$XDG_CACHE_HOME'/kvvn/*.partial 2>/dev/null"
check "the cache is the user's own and closed to others" \
  "[ \$(stat -c %a '$XDG_CACHE_HOME/kvvn') = 700 ] && [ -z \"\$(find '$XDG_CACHE_HOME' -perm /022)\" ]"
dir2=$("$script" "$work/cloneB" 2>"$work/b.err"); st=$?
check "a second clone uses it without compiling anything ($(compiled) compiled)" \
  "[ $st -eq 0 ] && [ '$dir2' = '$dir' ] && [ \$(compiled) -eq $sources ] && [ ! -e '$work/cloneB/libopenmpt' ]"
dir3=$(FAKE_EM_VERSION=2.0 "$script" "$work/cloneB" 2>/dev/null)
check "another em++ version gets a cache of its own" \
  "[ -f '$dir3/libopenmpt.a' ] && [ '$dir3' != '$dir' ] && [ \$(compiled) -eq $((2 * sources)) ]"

# A build that fails is not put in place; the next run compiles only what
# is missing and puts it in place.
export XDG_CACHE_HOME="$work/cache2"
: >"$FAKE_EM_LOG"
FAKE_EM_FAIL=three.cpp "$script" "$work/cloneA" >/dev/null 2>&1; st=$?
check "a failed compile fails the run (status $st) and leaves no cache in place" \
  "[ $st -ne 0 ] && [ -z \"\$(find '$XDG_CACHE_HOME/kvvn' -maxdepth 1 -name 'libopenmpt-*' ! -name '*.partial' ! -name '*.lock')\" ]"
: >"$FAKE_EM_LOG"
dir=$("$script" "$work/cloneA" 2>/dev/null); st=$?
check "the next run goes on where it stopped ($(tr '\n' ' ' <"$FAKE_EM_LOG"))" \
  "[ $st -eq 0 ] && [ \$(compiled) -eq 1 ] && grep -q three.cpp '$FAKE_EM_LOG' &&
   [ \$(grep -c object '$dir/libopenmpt.a') -eq $sources ] && ! ls -d '$dir.partial' 2>/dev/null"

# Two runs at once: one builds, the other waits for it.
export XDG_CACHE_HOME="$work/cache3"
: >"$FAKE_EM_LOG"
FAKE_EM_SLEEP=0.2 "$script" "$work/cloneA" >"$work/one.out" 2>&1 & one=$!
FAKE_EM_SLEEP=0.2 "$script" "$work/cloneB" >"$work/two.out" 2>&1 & two=$!
wait $one; st1=$?; wait $two; st2=$?
check "two runs at once both succeed and compile each source once ($(compiled) compiled)" \
  "[ $st1 -eq 0 ] && [ $st2 -eq 0 ] && [ \$(compiled) -eq $sources ] && [ \$(sort -u '$FAKE_EM_LOG' | grep -c .) -eq $sources ]"

# A cache folder that others may write to is not used, nor a folder in it
# that is not closed to others; KVVN_WEB_CACHE=0 turns the cache off.
chmod g+w "$work/cache1/kvvn"
dir=$(XDG_CACHE_HOME="$work/cache1" "$script" "$work/cloneC" 2>"$work/c.err"); st=$?
check "a group-writable cache folder is not used: one line why, a build in the clone ($(grep 'not using' "$work/c.err"))" \
  "[ $st -eq 0 ] && [ '$dir' = '$work/cloneC/libopenmpt' ] && [ -f '$dir/libopenmpt.a' ] &&
   grep -q 'writable by others' '$work/c.err'"
chmod g-w "$work/cache1/kvvn"
chmod o+w "$work/cache2/kvvn"/libopenmpt-*-wasm-*[0-9a-f]/libopenmpt.a
dir=$(XDG_CACHE_HOME="$work/cache2" "$script" "$work/cloneD" 2>"$work/d.err"); st=$?
check "a cached archive others may write to is not used" \
  "[ $st -eq 0 ] && [ '$dir' = '$work/cloneD/libopenmpt' ] && grep -q 'libopenmpt.a is not' '$work/d.err'"
dir=$(KVVN_WEB_CACHE=0 XDG_CACHE_HOME="$work/cache3" "$script" "$work/cloneE" 2>"$work/e.err"); st=$?
check "KVVN_WEB_CACHE=0 builds in the clone and says so" \
  "[ $st -eq 0 ] && [ '$dir' = '$work/cloneE/libopenmpt' ] && grep -q 'KVVN_WEB_CACHE=0' '$work/e.err'"

[ "$fail" -eq 0 ] && echo "libopenmpt_cache: all passed"
exit "$fail"
