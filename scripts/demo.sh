#!/usr/bin/env bash
# Opens the sample document in the Lister-like host with the 64-bit plug-in and writes a screenshot of it.
# On the user's display, when there is one, the window stays until it is closed (Esc or the close box);
# otherwise it runs on a virtual display of its own and leaves only the screenshot.
# Usage: demo.sh <x64 build folder> <wine prefix> <out folder>
set -euo pipefail
build=$1 prefix=$2 out=$3
mkdir -p "$out"
shot=$(realpath -m "$out/sample.png")
rm -f "$shot"
args=("$(realpath "$build/tools/ListerHost.exe")" "$(realpath "$build/Kestrana.wlx64")" --size 960 900
      --open "$(realpath tests/data/sample/sample.md)" --screenshot "$shot")

has_display() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then xdpyinfo >/dev/null 2>&1; return; fi
  local n=${DISPLAY#*:}
  n=${n%%.*}
  [[ $DISPLAY == :* ]] && [ -S "/tmp/.X11-unix/X$n" ]
}

if has_display; then
  echo "demo: showing the sample on $DISPLAY (close the window or press Esc to end)"
  KESTRANA_KEEP_DISPLAY=1 scripts/wine-session.sh "$prefix" scripts/wine-run.sh "${args[@]}"
else
  echo "demo: no display, showing the sample on a virtual one"
  scripts/wine-session.sh "$prefix" scripts/wine-run.sh "${args[@]}" --exit
fi
[ -f "$shot" ] && echo "demo: $shot"
