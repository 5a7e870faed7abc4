#!/usr/bin/env bash
# Packs the release zip that Total Commander installs by itself when the user opens it:
#   out/Kestrana-<version>.zip with Kestrana.wlx64, Kestrana.wlx, pluginst.inf, Languages\ and Themes\.
# usage: make-dist.sh OUT X64_BUILD X86_BUILD
set -euo pipefail
out=$1 x64=$2 x86=$3
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(Kestrana VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "make-dist: no version in CMakeLists.txt" >&2; exit 1; }
for dll in "$x64/Kestrana.wlx64" "$x86/Kestrana.wlx"; do
  [ -f "$dll" ] || { echo "make-dist: $dll is missing" >&2; exit 1; }
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$x64/Kestrana.wlx64" "$x86/Kestrana.wlx" "$stage/"
cp -r "$root/release/Languages" "$root/release/Themes" "$stage/"
# Total Commander reads this when the zip is opened: a Lister plug-in, its file (the 64-bit host takes the
# same name with "64" appended), the folder it proposes under its plug-in folder, and what the plug-in does.
printf '%s\r\n' '[plugininstall]' \
  'description=Kestrana shows Markdown, Jupyter notebooks and Gemtext in Lister as finished documents' \
  'type=wlx' 'file=Kestrana.wlx' 'defaultdir=Kestrana' "version=$version" > "$stage/pluginst.inf"

# The same sources give the same zip: fixed times, no extra attributes, sorted entries.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1700000000)
find "$stage" -exec touch -d "@$stamp" {} +
zip_path=$(realpath -m "$out/Kestrana-$version.zip")
mkdir -p "$out"
rm -f "$zip_path"
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -q -X -D "$zip_path" -@)

listing=$(unzip -Z1 "$zip_path")
for entry in Kestrana.wlx64 Kestrana.wlx pluginst.inf Languages/de.lng Languages/template.lng; do
  grep -qx "$entry" <<<"$listing" || { echo "make-dist: $entry missing from the zip" >&2; exit 1; }
done
grep -q '^Themes/.*\.json$' <<<"$listing" || { echo "make-dist: no theme in the zip" >&2; exit 1; }
echo "make dist: $zip_path"
