#!/usr/bin/env bash
# Makes sure the PDF printer the print tests use is there: starts the print service when it does not run
# (CI starts with no services) and adds the printer "PDF" (cups-pdf, writing into ~/PDF) as the default.
# Several trees on one machine share the service, so the set-up runs under a lock. Idempotent.
set -euo pipefail
command -v cupsd >/dev/null || { echo "start-pdf-printer: cupsd is not installed (make setup)" >&2; exit 1; }
exec 9>/var/lock/kestrana-pdf-printer.lock
flock 9
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  cupsd
  for _ in $(seq 50); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
fi
if ! lpstat -p PDF >/dev/null 2>&1; then
  lpadmin -p PDF -v cups-pdf:/ -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
fi
lpadmin -d PDF
cupsenable PDF 2>/dev/null || true
cupsaccept PDF 2>/dev/null || true
mkdir -p "$HOME/PDF"
