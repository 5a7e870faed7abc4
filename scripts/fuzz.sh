#!/usr/bin/env bash
# Runs every fuzz target of a native build for the given number of seconds, starting from its seed corpus,
# and ends with each target's executions: a target that runs slowly (a heavy seed, a slow path) shows there
# instead of passing for fuzzed. libFuzzer's own output goes to <build>/fuzz/<target>.log.
# Usage: fuzz.sh <native-build-dir> <seconds>
set -uo pipefail
dir=$1 seconds=$2
# Below this many executions a second a target explores too little in a short run: it is marked.
min_rate=1000
shopt -s nullglob
summary=() status=0
for exe in "$dir"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  corpus=$dir/fuzz/corpus-$name
  log=$dir/fuzz/$name.log
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds}s"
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
  rate=$(( secs > 0 ? runs / secs : runs ))
  mark=
  [ "$rate" -ge "$min_rate" ] || mark="  << fewer than $min_rate a second"
  line=$(printf '%-26s %10d executions in %4d s  %8d a second%s' "$name" "$runs" "$secs" "$rate" "$mark")
  echo "fuzz: $line"
  summary+=("$line")
done
echo "fuzz: executions of each target"
for line in "${summary[@]}"; do echo "  $line"; done
exit $status
