#!/usr/bin/env bash
# Companion of bench_Charts and bench_Diagrams: renders the diagrams they wrote (DIR/diagram-set) with the
# reference renderer, mermaid in a headless Chromium, and prints its per-kind times beside Kestrana's. Given
# the benchmark that wrote them (run under wine, inside the wine session), the two run in alternated pairs
# of rounds, that benchmark timing the whole set again (its --set mode) before each of mermaid's rounds.
# Installs what it needs on first use: Debian's chromium, and mermaid (the version the diagram comparisons
# are made against) with puppeteer-core from the npm registry into a private folder
# (MERMAID_REFERENCE_DIR, by default build/mermaid-reference), never into the system's node_modules. Where
# they cannot be had it says so and exits 0. Usage: bench-mermaid.sh DIR [BENCHMARK [ROUNDS]]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
dir=$1
ours=${2:-}
rounds=${3:-7}
set_dir=$dir/diagram-set
[ -d "$set_dir" ] || exit 0
modules_dir=${MERMAID_REFERENCE_DIR:-$root/build/mermaid-reference}
mermaid_version=${MERMAID_VERSION:-11.17.2}
puppeteer_version=${PUPPETEER_CORE_VERSION:-26.2.0}

# The reader benchmarks gather real Markdown from the system's documentation and Node.js folders
# (gather-markdown.sh): packages installed here leave their Markdown out, so that corpus stays the same.
apt_install() {
  [ "$(id -u)" -eq 0 ] || return 1
  command -v apt-get >/dev/null || return 1
  export DEBIAN_FRONTEND=noninteractive
  local exclude=() folder ext
  for folder in /usr/share/doc /usr/share/nodejs /usr/lib/node_modules; do
    for ext in md md.gz markdown; do exclude+=(-o "Dpkg::Options::=--path-exclude=$folder/*.$ext"); done
  done
  { apt-get install -y -qq --no-install-recommends "${exclude[@]}" "$@" ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${exclude[@]}" "$@"; }; } >/dev/null 2>&1
}

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  apt_install nodejs npm || { echo "mermaid reference: node and npm are not installed and cannot be here"; exit 0; }
fi
chromium=$(command -v chromium || true)
if [ -z "$chromium" ]; then
  echo "mermaid reference: installing chromium"
  apt_install chromium || { echo "mermaid reference: chromium is not installed and cannot be here"; exit 0; }
  chromium=$(command -v chromium || true)
  [ -n "$chromium" ] || { echo "mermaid reference: chromium is not installed and cannot be here"; exit 0; }
fi
want="mermaid@$mermaid_version puppeteer-core@$puppeteer_version"
if [ "$(cat "$modules_dir/.installed" 2>/dev/null)" != "$want" ]; then
  echo "mermaid reference: installing $want into $modules_dir"
  mkdir -p "$modules_dir"
  [ -f "$modules_dir/package.json" ] || echo '{"private": true}' >"$modules_dir/package.json"
  if ! PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$modules_dir" --no-audit --no-fund --silent \
      "mermaid@$mermaid_version" "puppeteer-core@$puppeteer_version" >/dev/null 2>&1; then
    echo "mermaid reference: mermaid and puppeteer-core cannot be installed from the npm registry here"
    exit 0
  fi
  echo "$want" >"$modules_dir/.installed"
fi
command=()
[ -z "$ours" ] || command=(-- "$here/wine-run.sh" "$ours" --set "$(realpath "$set_dir")")
node "$root/bench/mermaid-reference.cjs" "$set_dir" "$modules_dir/node_modules" "$chromium" "$rounds" "${command[@]}"
exit 0
