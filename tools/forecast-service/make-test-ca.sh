#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate for 127.0.0.1 and
# localhost, for the local forecast service in tests and the demo.
#   make-test-ca.sh DIR
# writes DIR/ca.pem (the CA certificate clients trust), DIR/server.pem and DIR/server.key
# (for --cert and --key), and the CA's own key DIR/ca.key. Keys are made fresh on every run
# and never belong in the repository.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
command -v openssl >/dev/null || { echo "$0: openssl is not installed" >&2; exit 1; }
dir=$1
mkdir -p "$dir"
umask 077
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/ca.ext" <<'EXT'
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
EXT
cat >"$work/server.ext" <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
EXT

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$dir/ca.key" 2>/dev/null
openssl req -new -key "$dir/ca.key" -subj "/O=Ventoria test/CN=Ventoria test CA" -out "$work/ca.csr"
openssl x509 -req -in "$work/ca.csr" -signkey "$dir/ca.key" -days 30 -sha256 \
  -extfile "$work/ca.ext" -out "$dir/ca.pem" 2>/dev/null

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$dir/server.key" 2>/dev/null
openssl req -new -key "$dir/server.key" -subj "/O=Ventoria test/CN=127.0.0.1" -out "$work/server.csr"
openssl x509 -req -in "$work/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
  -CAserial "$work/ca.srl" -days 30 -sha256 -extfile "$work/server.ext" -out "$dir/server.pem" 2>/dev/null

chmod 644 "$dir/ca.pem" "$dir/server.pem"
openssl verify -CAfile "$dir/ca.pem" "$dir/server.pem" >/dev/null
echo "$0: CA $dir/ca.pem, server certificate $dir/server.pem, key $dir/server.key"
