#!/usr/bin/env bash
# Runs the print tests against the PDF printer and then reads the PDFs they made:
#   with-pdf-printer.sh <command...>
# The command (the test program under wine) prints each case to the printer "PDF" and moves the finished
# PDF into KESTRANA_PRINT_OUT; scripts/check-print.py then checks their pages, sizes, margins and texts.
# Jobs carry a tag of this run in their names, so runs of several trees or builds never take each other's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/start-pdf-printer.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export KESTRANA_PDF_DIR=$HOME/PDF KESTRANA_PRINT_OUT=$out KESTRANA_PRINT_TAG=r$$
"$@"
python3 "$here/check-print.py" "$out"
