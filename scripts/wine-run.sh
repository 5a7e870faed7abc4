#!/usr/bin/env bash
# Runs one Windows program under wine64; ctest uses it as the cross-compiling emulator.
# The session (prefix, display, wineserver) is prepared by scripts/wine-session.sh.
exec /usr/lib/wine/wine64 "$@"
