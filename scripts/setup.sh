#!/usr/bin/env bash
# Installs what building and testing Kestrana needs on a Debian 12 machine.
# Idempotent: packages already present are skipped, and nothing runs when all are there.
set -euo pipefail

packages=(
  cmake ninja-build make
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 xvfb xauth
  fonts-dejavu-core fonts-liberation2 fonts-wqy-microhei fonts-symbola
  googletest
  clang libclang-rt-14-dev
  cmark-gfm libmd4c-dev libmd4c-html0-dev
  zip unzip
  cups cups-client printer-driver-cups-pdf poppler-utils
  python3-fontforge
  imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The x86 plug-in runs under the 32-bit wine, where the kernel runs 32-bit programs at all. wine32 comes
# without the "wine" launcher package, and every script calls a loader by its full path.
# Beside wine32 come the 32-bit twins of the libraries the 64-bit wine finds here: printers (CUPS),
# OpenGL for Direct3D 11 under Xvfb, and the X extensions for text, cursors, input and the clipboard.
packages32=(
  wine32:i386
  libcups2:i386 libgl1:i386 libgl1-mesa-dri:i386
  libxrender1:i386 libxcursor1:i386 libxi6:i386 libxfixes3:i386 libxrandr2:i386 libxinerama1:i386
  libxcomposite1:i386 libxxf86vm1:i386
)
if why=$("$(dirname "$0")/probe-x86.sh" --kernel); then
  missing32=()
  for p in "${packages32[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing32+=("$p")
    fi
  done
  if ((${#missing32[@]})); then
    echo "setup: installing ${missing32[*]}"
    dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386
    # A failed install leaves the x86 tests to be skipped (with the reason), not the whole run red.
    if ! { "${sudo_cmd[@]}" apt-get update -qq &&
           "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing32[@]}" >/dev/null; }; then
      echo "setup: installing the 32-bit wine failed; x86 tests will be skipped"
    fi
  fi
else
  echo "setup: x86 tests will be skipped: $why"
fi

# The tests of web pictures talk to a local HTTPS server whose certificate authority this machine must
# trust; several trees on one machine share it, so it is made under a lock.
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" flock /var/lock/kestrana-test-tls.lock "$(dirname "$0")/make-test-tls.sh"
# Wine has no Segoe MDL2 Assets: the test-only icon font that scripts/wine-session.sh installs in its prefixes.
"$(dirname "$0")/make-icon-font.sh" "$(dirname "$0")/../build/test-icons/KestranaTestIcons.ttf"
echo "setup: all tools present"
