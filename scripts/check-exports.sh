#!/usr/bin/env bash
# Checks a built plug-in DLL: it imports Windows system DLLs only, and it exports the twelve Lister
# functions under their plain, undecorated names with the ordinals of the interface.
# Usage: check-exports.sh <build-dir>
set -euo pipefail
dir=$1
dll=$(ls "$dir"/Kestrana.wlx "$dir"/Kestrana.wlx64 2>/dev/null | head -n 1 || true)
if [ -z "$dll" ]; then echo "check-exports: no plug-in in $dir yet"; exit 0; fi
imports=$(objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
allowed='^(kernel32|user32|gdi32|gdiplus|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|uxtheme|dwmapi|usp10|windowscodecs|winhttp|winspool\.drv|msimg32|d2d1|d3d11|dwrite|dxgi|imm32|version|ntdll|msvcrt|api-ms-win-.*|ucrtbase)(\.dll)?$'
bad=$(grep -v -E "$allowed" <<<"$imports" || true)
if [ -n "$bad" ]; then echo "check-exports: $dll imports non-system DLLs: $bad"; exit 1; fi
# The twelve Lister exports with the ordinals of the export table.
expected="ListCloseWindow:1 ListGetDetectString:2 ListLoad:3 ListLoadNext:4 ListLoadNextW:5 ListLoadW:6 ListPrint:7 ListPrintW:8 ListSearchText:9 ListSearchTextW:10 ListSendCommand:11 ListSetDefaultParams:12"
base=$(objdump -p "$dll" | sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p')
[ -n "$base" ] || { echo "check-exports: $dll exports nothing"; exit 1; }
# objdump lists each name with its ordinal less the base.
exports=$(objdump -p "$dll" | awk -v base="$base" '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^[[:space:]]*\[/{gsub(/[][]/," "); print $2 " " $1 + base} f&&/^$/{f=0}' | sort)
want=$(tr ' ' '\n' <<<"$expected" | tr ':' ' ' | sort)
if [ "$exports" != "$want" ]; then
  echo "check-exports: $dll exports differ from the Lister interface (name ordinal):"
  diff <(echo "$want") <(echo "$exports") || true
  exit 1
fi
echo "check-exports: $dll exports: $(awk '{printf "%s@%s ", $1, $2}' <<<"$exports")"
echo "check-exports: $dll imports: $(tr '\n' ' ' <<<"$imports")"
