#!/usr/bin/env bash
# Runs each benchmark executable given on the command line under wine (inside a wine session) and
# prints what it reports. A benchmark may compare itself with a native program: it prints its own line.
set -uo pipefail
here=$(dirname "$0")
status=0
for exe in "$@"; do
  echo "== $(basename "$exe")"
  "$here/wine-run.sh" "$exe" || status=1
  case "$(basename "$exe")" in bench_Markdown|bench_Markdown.exe) "$here/bench-cmark-gfm.sh" . ;; esac
done
exit $status
