#!/usr/bin/env bash
# Makes resources/cartina/confini-regioni.txt and LICENZA-confini.md beside it from the npm
# package @svg-maps/italy (CC BY 4.0), fetched into a temporary folder with npm pack; nothing
# of npm stays in the repository and the build needs none of it. Prints the fit's residuals.
# Needs node and npm. Usage: tools/cartina/converti-confini.sh [VERSION]
set -euo pipefail
cd "$(dirname "$0")/../.."
version=${1:-2.0.0}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent "@svg-maps/italy@$version" >/dev/null && tar xzf ./*.tgz)
mkdir -p resources/cartina
node --no-warnings tools/cartina/converti-confini.mjs "$tmp/package" tools/cartina/capoluoghi.csv \
    resources/cartina/confini-regioni.txt
cp "$tmp/package/LICENSE.md" resources/cartina/LICENZA-confini.md
