#!/usr/bin/env bash
# Runs a command inside a prepared wine session: its own WINEPREFIX (fonts replaced by the ones this
# machine has, Windows 10, unmanaged windows), an Xvfb display and one detached wineserver.
# Everything it started is stopped again when the command ends, whether it passed or not.
# --x86 makes a 32-bit prefix run by the 32-bit loader (wine32); otherwise the prefix is 64-bit.
# Programs inside find their loader in KESTRANA_WINE (scripts/wine-run.sh uses it).
# Usage: wine-session.sh [--x86] <prefix-dir> <command...>
set -euo pipefail
arch=win64 wine=/usr/lib/wine/wine64
if [ "${1:-}" = "--x86" ]; then arch=win32 wine=/usr/lib/wine/wine; shift; fi
prefix=$(realpath -m "$1"); shift

# winedbg is kept from starting: a program that crashes ends at once with a failure, where the debugger
# would wait for a console until the test's time-out.
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" \
  KESTRANA_WINE=$wine
reg='C:\windows\system32\reg.exe'

wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# A display of our own for windows and Direct2D, unless KESTRANA_KEEP_DISPLAY=1 asks for the user's.
xvfb_pid=""
if [ "${KESTRANA_KEEP_DISPLAY:-}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
  display=""
  for n in $(seq 90 140); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
fi

cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" >/dev/null 2>&1 || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

# A stale server of this prefix (from an interrupted run) would keep old settings.
"$wineserver" -k >/dev/null 2>&1 || true
setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &

if [ ! -f "$prefix/.kestrana-ready" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  regadd() { "$wine" "$reg" add "$1" /v "$2" /t REG_SZ /d "$3" /f </dev/null >/dev/null 2>&1; }
  regadd 'HKCU\Software\Wine' Version win10
  regadd 'HKCU\Software\Wine\X11 Driver' Managed N
  for face in 'Segoe UI' 'Segoe UI Symbol' 'Tahoma'; do regadd 'HKCU\Software\Wine\Fonts\Replacements' "$face" 'DejaVu Sans'; done
  regadd 'HKCU\Software\Wine\Fonts\Replacements' 'Consolas' 'DejaVu Sans Mono'
  regadd 'HKCU\Software\Wine\Fonts\Replacements' 'Arial' 'Liberation Sans'
  regadd 'HKCU\Software\Wine\Fonts\Replacements' 'Microsoft Sans Serif' 'Liberation Sans'
  regadd 'HKCU\Software\Wine\Fonts\Replacements' 'Courier New' 'Liberation Mono'
  regadd 'HKCU\Software\Wine\Fonts\Replacements' 'Times New Roman' 'Liberation Serif'
  touch "$prefix/.kestrana-ready"
fi

# Chinese, Japanese and Korean text and emoji draw with real glyphs only through font links: every face the
# programs ask for, and each face it is replaced by, falls back to WenQuanYi Micro Hei (fonts-wqy-microhei)
# and then Symbola (fonts-symbola). The links take effect when the wineserver starts again.
if [ ! -f "$prefix/.kestrana-fontlink" ]; then
  link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  for face in 'Segoe UI' 'Segoe UI Symbol' 'Tahoma' 'Consolas' 'Arial' 'Microsoft Sans Serif' 'Courier New' \
              'Times New Roman' 'DejaVu Sans' 'DejaVu Sans Bold' 'DejaVu Sans Mono' 'DejaVu Sans Mono Bold' \
              'Liberation Sans' 'Liberation Sans Bold' 'Liberation Mono' 'Liberation Serif'; do
    "$wine" "$reg" add "$link" /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei\0Symbola_hint.ttf,Symbola' \
      /f </dev/null >/dev/null 2>&1
  done
  "$wineserver" -k >/dev/null 2>&1 || true
  setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
  touch "$prefix/.kestrana-fontlink"
fi

# The icon face the viewer asks for, Segoe MDL2 Assets, is no font here: a test-only font with glyphs at its
# code points (made by scripts/setup.sh, or now when it is missing) is installed in the prefix and replaces
# it, so screenshots show the icons. A prefix made before, or holding another build of the font, gets it now.
icons=${KESTRANA_ICON_FONT:-$(dirname "$0")/../build/test-icons/KestranaTestIcons.ttf}
[ -f "$icons" ] || "$(dirname "$0")/make-icon-font.sh" "$icons" || true
installed="$prefix/drive_c/windows/Fonts/KestranaTestIcons.ttf"
if [ -f "$icons" ] && ! cmp -s "$icons" "$installed"; then
  cp "$icons" "$installed"
  "$wine" "$reg" add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Kestrana Test Icons (TrueType)' \
    /t REG_SZ /d KestranaTestIcons.ttf /f </dev/null >/dev/null 2>&1
  "$wine" "$reg" add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Segoe MDL2 Assets' /t REG_SZ /d 'Kestrana Test Icons' \
    /f </dev/null >/dev/null 2>&1
  "$wineserver" -k >/dev/null 2>&1 || true
  setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
fi

# Warm-up: the first program starts wine's services, which keep its output streams open.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

set +e
"$@"
status=$?
exit $status
