#!/usr/bin/env bash
# Runs a command while the local HTTPS server of the web picture tests listens; the command finds its
# port in KESTRANA_HTTPS_PORT, and the port that dribbles its TLS handshake in KESTRANA_DRIBBLE_PORT. The server is stopped when the command ends.
# Usage: with-https-server.sh <command...>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
port_file=$(mktemp)
rm -f "$port_file"
python3 "$here/https-test-server.py" "$port_file" "$here/../tests/data/images" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -f "$port_file"' EXIT
for _ in $(seq 100); do
  [ -s "$port_file" ] && break
  kill -0 $server 2>/dev/null || { echo "with-https-server: the server did not start" >&2; exit 1; }
  sleep 0.1
done
{ read -r KESTRANA_HTTPS_PORT; read -r KESTRANA_DRIBBLE_PORT; } <"$port_file"
export KESTRANA_HTTPS_PORT KESTRANA_DRIBBLE_PORT
set +e
"$@"
