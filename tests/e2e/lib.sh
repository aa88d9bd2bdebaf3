# Helpers the end-to-end scripts share; source it after setting `fail=0`
# and `pid=""` (the intro's process).

# check NAME CONDITION: prints ok or FAIL, and a failure sets fail=1.
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }

now_ms() { date +%s%3N; }

# Waits up to $1 ms for the intro ($pid) to end; sets rc (empty while it
# still runs) and took, and clears pid once it has ended.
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
