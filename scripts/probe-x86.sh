#!/usr/bin/env bash
# Tells whether the x86 build can run here: the kernel must run 32-bit programs and the 32-bit wine
# loader must be installed. Prints one line saying why not and exits 1 when it cannot.
# Usage: probe-x86.sh [--kernel]   (--kernel: only ask whether 32-bit programs run)
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A freestanding 32-bit program that only exits with status 42: no 32-bit libraries needed to build it.
cc=$(command -v clang || command -v gcc || true)
if [ -z "$cc" ]; then echo "no C compiler to build the 32-bit probe"; exit 1; fi
echo 'void _start(void) { __asm__ volatile("movl $1, %eax; movl $42, %ebx; int $0x80"); }' >"$work/probe.c"
if ! "$cc" -m32 -static -nostdlib -ffreestanding -o "$work/probe" "$work/probe.c" >"$work/log" 2>&1; then
  echo "the 32-bit probe program does not build: $(head -n 1 "$work/log")"; exit 1
fi
"$work/probe" >"$work/log" 2>&1
status=$?
if [ "$status" -ne 42 ]; then
  echo "this kernel does not run 32-bit programs ($(head -n 1 "$work/log" | sed 's/.*: //'))"; exit 1
fi
[ "${1:-}" = "--kernel" ] && exit 0
if [ ! -x /usr/lib/wine/wine ]; then echo "the 32-bit wine (wine32) is not installed"; exit 1; fi
exit 0
