#!/usr/bin/env bash
# Runs every fuzz target of a native build for the given number of seconds, starting from its seed corpus.
# Usage: fuzz.sh <native-build-dir> <seconds>
set -euo pipefail
dir=$1 seconds=$2
shopt -s nullglob
for exe in "$dir"/fuzz/fuzz_*; do
  name=$(basename "$exe")
  corpus=$dir/fuzz/corpus-$name
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds}s"
  "$exe" -max_total_time="$seconds" -timeout=10 "$corpus" "fuzz/seeds/${name#fuzz_}"
done
