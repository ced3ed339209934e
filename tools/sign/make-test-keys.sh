#!/usr/bin/env bash
# Makes a throw-away key pair for signed downloads, for tests and the demo.
#   make-test-keys.sh DIR
# writes DIR/chiave.pub (64 hexadecimal digits: the installation's ChiavePubblica) and
# DIR/chiave.sec (the secret key, readable by its owner only). Keys are made fresh on every run
# and never belong in the repository or in an installation folder.
# The tool is taken from $VENTORIA_SIGN, else from PATH, else from the build folder "build".
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tool=${VENTORIA_SIGN:-$(command -v ventoria-sign || echo "$here/../../build/tools/sign/ventoria-sign")}
[ -x "$tool" ] || { echo "$0: ventoria-sign not found (build it, or set VENTORIA_SIGN)" >&2; exit 1; }
umask 077
"$tool" keygen "$1"
chmod 644 "$1/chiave.pub"
