#!/usr/bin/env bash
# Native companion of bench_Markdown: times cmark-gfm (GitHub's extensions on, HTML out) on the file the
# benchmark wrote and compares its MB/s with the reader's figure. Usage: bench-cmark-gfm.sh DIR
set -uo pipefail
dir=$1
input=$dir/markdown-bench.md
[ -f "$input" ] || exit 0
if ! command -v cmark-gfm >/dev/null; then
  echo "cmark-gfm: not installed"
  exit 0
fi
bytes=$(stat -c %s "$input")
best=
for _ in 1 2 3 4 5; do
  start=$(date +%s.%N)
  cmark-gfm -e table -e strikethrough -e autolink -e tasklist -e footnotes -t html "$input" >/dev/null
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
ours=$(cat "$dir/markdown-bench.txt" 2>/dev/null || echo 0)
awk -v b="$bytes" -v t="$best" -v o="$ours" 'BEGIN {
  r = b / 1048576 / t
  printf "cmark-gfm (native): %.1f MB in %.3f s: %.1f MB/s; ParseMarkdownDocument is %.2fx cmark-gfm\n", b / 1048576, t, r, o / r
}'
