#!/usr/bin/env bash
# Runs each benchmark executable given on the command line under wine (inside a wine session) and
# prints what it reports. A benchmark may compare itself with a native program: it prints its own line.
set -uo pipefail
here=$(dirname "$0")
status=0
# The benchmarks of the reader, the viewer, its memory and the tiny blocks read real Markdown gathered from this machine.
real=real-markdown.md
[ -s "$real" ] || "$here/gather-markdown.sh" "$real" 10 || real=
takes_real() {
  case "$(basename "$1" .exe)" in bench_Markdown|bench_Viewer|bench_MemoryBreakdown|bench_TinyBlocks|bench_Print) return 0 ;; esac
  return 1
}
# The diagram benchmarks write out the diagrams they draw; after the last of them, the reference renderer
# draws the same set (bench-mermaid.sh) and its times print beside theirs.
last_diagrams=
for exe in "$@"; do
  case "$(basename "$exe")" in bench_Charts|bench_Charts.exe|bench_Diagrams|bench_Diagrams.exe) last_diagrams=$exe ;; esac
done
[ -z "$last_diagrams" ] || rm -rf diagram-set
# bench_Pictures decodes photographs that libjpeg made, where its tools are at hand: a 108-megapixel one
# and a 16000 x 1000 progressive one, kept in build/ between runs.
bench_jpegs() {
  local dir=bench-jpegs
  command -v cjpeg >/dev/null && [ -x /usr/bin/convert ] || return 1
  mkdir -p "$dir"
  if [ ! -s "$dir/photo108.jpg" ]; then
    /usr/bin/convert -seed 7 -size 1500x1125 plasma:fractal -resize '12000x9000!' "$dir/photo.ppm" &&
      cjpeg -quality 88 "$dir/photo.ppm" > "$dir/photo108.jpg" || { rm -f "$dir/photo.ppm"; return 1; }
    rm -f "$dir/photo.ppm"
  fi
  if [ ! -s "$dir/wide.jpg" ]; then
    /usr/bin/convert -seed 3 -size 2000x125 plasma:fractal -resize '16000x1000!' -attenuate 0.6 +noise Gaussian \
      ppm:- | cjpeg -quality 85 -progressive > "$dir/wide.jpg" || return 1
  fi
  echo "Z:$(realpath "$dir" | tr / '\\')"
}
for exe in "$@"; do
  echo "== $(basename "$exe")"
  if [ "$(basename "$exe" .exe)" = bench_Pictures ] && jpegs=$(bench_jpegs); then
    export KESTRANA_BENCH_JPEGS=$jpegs
  fi
  if [ "$(basename "$exe" .exe)" = bench_Print ]; then
    # The job goes to the PDF printer; its PDF is deleted from the printer's folder afterwards.
    "$here/start-pdf-printer.sh" &&
      KESTRANA_PDF_DIR=$(getent passwd "$(id -un)" | cut -d: -f6)/PDF "$here/wine-run.sh" "$exe" $real || status=1
  elif [ "$(basename "$exe" .exe)" = bench_WebPictures ]; then
    "$here/with-https-server.sh" "$here/wine-run.sh" "$exe" $real || status=1
  elif takes_real "$exe"; then
    "$here/wine-run.sh" "$exe" $real || status=1
  else
    "$here/wine-run.sh" "$exe" || status=1
  fi
  case "$(basename "$exe")" in bench_Markdown|bench_Markdown.exe) "$here/bench-cmark-gfm.sh" . ;; esac
  [ "$exe" != "$last_diagrams" ] || "$here/bench-mermaid.sh" . "$exe"
done
exit $status
