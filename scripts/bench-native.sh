#!/usr/bin/env bash
# Runs each native benchmark executable given on the command line (the readers' benchmarks, built
# without sanitizers) and prints what it reports; bench_Markdown is followed by cmark-gfm on its file.
set -uo pipefail
here=$(dirname "$0")
status=0
for exe in "$@"; do
  echo "== $(basename "$exe")"
  "$exe" || status=1
  case "$(basename "$exe")" in bench_Markdown) "$here/bench-cmark-gfm.sh" . ;; esac
done
exit $status
