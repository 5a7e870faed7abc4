#!/usr/bin/env bash
# Runs every fuzz target of a native build for the given number of seconds, starting from its seed corpus,
# and ends with each target's executions: a target that runs slowly (a heavy seed, a slow path) shows there
# instead of passing for fuzzed. libFuzzer's own output goes to <build>/fuzz/<target>.log.
# Usage: fuzz.sh <native-build-dir> <seconds>
set -uo pipefail
dir=$1 seconds=$2
# Below this many executions a second of its CPU time a target explores too little in a short run: it is
# marked. CPU time, because a loaded machine stretches the wall time of every target alike.
min_rate=1000
# AddressSanitizer keeps freed memory in quarantine (256 MB by default) before it hands it out again, so a
# target that allocates some megabytes a run keeps mapping fresh pages, and a page fault is dear on a
# virtual machine: 3 ms a run instead of 0.6 for a sequence diagram. A few megabytes still hold everything one
# small input frees; ASAN_OPTIONS given by the caller come after and win.
export ASAN_OPTIONS="quarantine_size_mb=8${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
shopt -s nullglob
summary=() status=0
# The CPU time (user and system) of the finished child processes so far, in milliseconds.
cpu_ms() {
  local tick
  tick=$(getconf CLK_TCK)
  awk -v tick="$tick" '{ printf "%d\n", ($16 + $17) * 1000 / tick }' /proc/$$/stat
}
for exe in "$dir"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  corpus=$dir/fuzz/corpus-$name
  log=$dir/fuzz/$name.log
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds}s"
  start=$(cpu_ms)
  if ! "$exe" -max_total_time="$seconds" -timeout=10 "$corpus" "fuzz/seeds/${name#fuzz_}" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $name FAILED (the whole output is in $log)"
    summary+=("$(printf '%-26s FAILED' "$name")")
    status=1
    continue
  fi
  # libFuzzer ends with "Done <runs> runs in <seconds> second(s)".
  read -r runs secs < <(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$log" | tail -n 1)
  runs=${runs:-0} secs=${secs:-0}
  used=$(( $(cpu_ms) - start ))
  rate=$(( secs > 0 ? runs / secs : runs ))
  cpu_rate=$(( used > 0 ? runs * 1000 / used : runs ))
  mark=
  [ "$cpu_rate" -ge "$min_rate" ] || mark="  << fewer than $min_rate a CPU second"
  line=$(printf '%-26s %10d executions in %4d s: %7d a second, %7d a CPU second%s' "$name" "$runs" "$secs" \
         "$rate" "$cpu_rate" "$mark")
  echo "fuzz: $line"
  summary+=("$line")
done
echo "fuzz: executions of each target"
for line in "${summary[@]}"; do echo "  $line"; done
exit $status
