#!/usr/bin/env bash
# Makes, once per machine, a certificate authority of its own and a certificate for localhost signed by
# it, for the local HTTPS server of the web picture tests (scripts/https-test-server.py). The authority
# goes into the system's store, where wine's WinHTTP finds it at its next start. Run as root by setup.sh.
set -euo pipefail
tls=/var/lib/kestrana-test-tls
store=/usr/local/share/ca-certificates/kestrana-test-ca.crt
if [ -s "$tls/localhost.crt" ] && [ -s "$tls/localhost.key" ] && cmp -s "$tls/ca.crt" "$store"; then exit 0; fi
echo "setup: making the test certificate authority and a certificate for localhost"
mkdir -p "$tls"
cd "$tls"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 3650 -subj "/CN=Kestrana test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout localhost.key -out localhost.csr -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in localhost.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out localhost.crt -days 3650 \
  -extfile server.ext 2>/dev/null
# The server runs as whoever runs the tests.
chmod 644 localhost.key
cp ca.crt "$store"
update-ca-certificates >/dev/null 2>&1
