#!/usr/bin/env bash
# Makes the test-only icon font (scripts/make-icon-font.py) at the given path, unless it is there already
# and newer than its script. The same inputs give the same bytes: the font's dates come from SOURCE_DATE_EPOCH.
# Usage: make-icon-font.sh <out.ttf>
set -euo pipefail
out=$1 script=$(dirname "$0")/make-icon-font.py
[ -f "$out" ] && [ "$out" -nt "$script" ] && exit 0
if ! /usr/bin/python3 -c 'import fontforge' 2>/dev/null; then
  echo "make-icon-font: python3-fontforge is missing; icons draw as boxes under wine" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
# fontforge tells of every oddity of its source fonts on stderr; a failure is told in one line.
if ! SOURCE_DATE_EPOCH=0 /usr/bin/python3 "$script" "$out.part.ttf" >/dev/null 2>&1; then
  rm -f "$out.part.ttf"
  echo "make-icon-font: fontforge could not make $out" >&2
  exit 1
fi
mv "$out.part.ttf" "$out"
