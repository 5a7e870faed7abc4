#!/usr/bin/env bash
# Runs the print tests against the PDF printer and then reads the PDFs they made:
#   with-pdf-printer.sh <command...>
# The command (the test program under wine) prints each case to the printer "PDF" and moves the finished
# PDF into KESTRANA_PRINT_OUT; scripts/check-print.py then checks their pages, sizes, margins and texts
# (the cases KESTRANA_PRINT_CASES names: "plugin", the default, or "host").
# Jobs carry a tag of this run in their names, so runs of several trees or builds never take each other's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/start-pdf-printer.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# cups-pdf writes into the PDF folder of the job's user, found in the password database whatever HOME says.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
export KESTRANA_PDF_DIR=${home:-$HOME}/PDF KESTRANA_PRINT_OUT=$out KESTRANA_PRINT_TAG=r$$
"$@"
# shellcheck disable=SC2086
python3 "$here/check-print.py" "$out" ${KESTRANA_PRINT_CASES:-plugin}
