#!/usr/bin/env bash
# Runs one Windows program under wine; ctest uses it as the cross-compiling emulator.
# The session (prefix, display, wineserver, and in KESTRANA_WINE the loader matching the prefix) is
# prepared by scripts/wine-session.sh; without one the 64-bit loader runs.
exec "${KESTRANA_WINE:-/usr/lib/wine/wine64}" "$@"
