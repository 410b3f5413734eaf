#!/usr/bin/env bash
# Makes the Debian package of a build tree with CPack into OUT and checks it with lintian,
# which must report no errors. Usage: scripts/package.sh PACKAGE_BUILD OUT
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
out=${2:-build}
rm -f "$out"/bounce_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$out"/bounce_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends
# Warnings are shown; an error fails the package.
lintian --fail-on error "$deb"
echo "package: lintian found no errors"
