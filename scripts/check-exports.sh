#!/usr/bin/env bash
# Checks a built plug-in DLL: it imports Windows system DLLs only, and what it exports are Lister
# functions under their plain, undecorated names.
# Usage: check-exports.sh <build-dir>
set -euo pipefail
dir=$1
dll=$(ls "$dir"/Kestrana.wlx "$dir"/Kestrana.wlx64 2>/dev/null | head -n 1 || true)
if [ -z "$dll" ]; then echo "check-exports: no plug-in in $dir yet"; exit 0; fi
imports=$(objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
allowed='^(kernel32|user32|gdi32|gdiplus|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|uxtheme|dwmapi|usp10|windowscodecs|winhttp|winspool\.drv|msimg32|d2d1|d3d11|dwrite|dxgi|imm32|version|ntdll|msvcrt|api-ms-win-.*|ucrtbase)(\.dll)?$'
bad=$(grep -v -E "$allowed" <<<"$imports" || true)
if [ -n "$bad" ]; then echo "check-exports: $dll imports non-system DLLs: $bad"; exit 1; fi
exports=$(objdump -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^[[:space:]]*\[/{print $NF} f&&/^$/{f=0}')
known=" ListLoad ListLoadW ListLoadNext ListLoadNextW ListCloseWindow ListGetDetectString ListSearchText ListSearchTextW ListSendCommand ListSetDefaultParams ListPrint ListPrintW "
for name in $exports; do
  case "$known" in
    *" $name "*) ;;
    *) echo "check-exports: $dll exports an unexpected name: $name"; exit 1 ;;
  esac
done
[ -n "$exports" ] || { echo "check-exports: $dll exports nothing"; exit 1; }
echo "check-exports: $dll exports: $(tr '\n' ' ' <<<"$exports")"
echo "check-exports: $dll imports: $(tr '\n' ' ' <<<"$imports")"
