#!/usr/bin/env bash
# The set-up checks of lib.sh themselves: a display case whose Xvfb or
# openbox is ended right after it was proven up (KVVN_E2E_KILL_AFTER_START)
# must fail, with a line that names the server, and never pass without it.
# usage: setup_check.sh DISPLAY_E2E_ARGS... (the arguments of display_e2e.sh
# after the case name; its work folder last)
set -u
args=("$@"); work="${args[-1]}"
rm -rf "$work"; mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
for server in Xvfb openbox; do
  KVVN_E2E_KILL_AFTER_START=$server bash "$(dirname "${BASH_SOURCE[0]}")/display_e2e.sh" openbox-1080 \
    "${args[@]:0:${#args[@]}-1}" "$work/$server" >"$work/$server.out" 2>&1; rc=$?
  sed 's/^/  /' "$work/$server.out"
  check "with $server ended at once the test fails (status $rc) naming it" \
    "[ $rc -eq 1 ] && grep -q '^FAIL: $server.* ended while the test ran' $work/$server.out"
done
finish setup_check
