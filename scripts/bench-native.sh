#!/usr/bin/env bash
# Runs each native benchmark executable given on the command line (the readers' benchmarks, built
# without sanitizers) and prints what it reports; bench_Markdown is followed by cmark-gfm on its file.
set -uo pipefail
here=$(dirname "$0")
status=0
real=real-markdown.md
[ -s "$real" ] || "$here/gather-markdown.sh" "$real" 10 || real=
for exe in "$@"; do
  echo "== $(basename "$exe")"
  case "$(basename "$exe")" in
    bench_Markdown|bench_MarkdownVsMd4c) "$exe" $real || status=1 ;;
    *) "$exe" || status=1 ;;
  esac
  case "$(basename "$exe")" in bench_Markdown) "$here/bench-cmark-gfm.sh" . ;; esac
done
exit $status
