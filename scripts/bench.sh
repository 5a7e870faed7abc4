#!/usr/bin/env bash
# Runs each benchmark executable given on the command line under wine (inside a wine session) and
# prints what it reports. A benchmark may compare itself with a native program: it prints its own line.
set -uo pipefail
here=$(dirname "$0")
status=0
# The Markdown and viewer benchmarks read real Markdown gathered from this machine.
real=real-markdown.md
[ -s "$real" ] || "$here/gather-markdown.sh" "$real" 10 || real=
for exe in "$@"; do
  echo "== $(basename "$exe")"
  case "$(basename "$exe")" in
    bench_Markdown|bench_Markdown.exe|bench_Viewer|bench_Viewer.exe) "$here/wine-run.sh" "$exe" $real || status=1 ;;
    *) "$here/wine-run.sh" "$exe" || status=1 ;;
  esac
  case "$(basename "$exe")" in bench_Markdown|bench_Markdown.exe) "$here/bench-cmark-gfm.sh" . ;; esac
done
exit $status
