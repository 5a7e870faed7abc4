#!/usr/bin/env bash
# Gathers real Markdown for the reader benchmarks: the README, CHANGELOG and other .md files installed on
# this machine (Debian's /usr/share/doc, also compressed, and the Node.js packages), each cut to at most
# 512 KB so that no single changelog dominates, joined with blank lines until the output reaches the size.
# Nothing gathered is kept in the repository. Usage: gather-markdown.sh OUT [MB]
set -euo pipefail
out=$1
limit=$(( ${2:-10} * 1024 * 1024 + 512 * 1024 ))
: >"$out"
find /usr/share/doc /usr/lib/node_modules /usr/share/nodejs /usr/local/lib/node_modules \
    \( -iname '*.md' -o -iname '*.markdown' -o -iname '*.md.gz' \) -type f 2>/dev/null | LC_ALL=C sort |
  while read -r f; do
    if [ "$(stat -c %s "$out")" -ge "$limit" ]; then break; fi
    case "$f" in
      *.gz) gzip -dc "$f" 2>/dev/null | head -c 524288 >>"$out" || true ;;
      *) head -c 524288 "$f" >>"$out" ;;
    esac
    printf '\n\n' >>"$out"
  done || true  # the listing stops early once the size is reached
echo "gather-markdown: $(stat -c %s "$out") bytes in $out"
