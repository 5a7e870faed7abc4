#!/usr/bin/env bash
# Runs each native benchmark executable given on the command line (the readers' benchmarks, built
# without sanitizers) and prints what it reports; bench_Markdown is followed by cmark-gfm on its file.
# bench_MarkdownVsMd4c runs twice: as it is, and with the C library's heap on transparent huge pages, which
# leaves out what first touching fresh memory costs. The decoded text (4 bytes a unit here) is mapped afresh
# for every round, and on a virtual machine each 4 KiB page fault can cost several microseconds.
set -uo pipefail
here=$(dirname "$0")
status=0
real=real-markdown.md
[ -s "$real" ] || "$here/gather-markdown.sh" "$real" 10 || real=
for exe in "$@"; do
  echo "== $(basename "$exe")"
  case "$(basename "$exe")" in
    bench_Markdown) "$exe" $real || status=1 ;;
    bench_MarkdownVsMd4c)
      "$exe" $real || status=1
      echo "-- the same with the heap on huge pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=1):"
      GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$exe" $real || status=1 ;;
    *) "$exe" || status=1 ;;
  esac
  case "$(basename "$exe")" in bench_Markdown) "$here/bench-cmark-gfm.sh" . ;; esac
done
exit $status
