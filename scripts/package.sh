#!/usr/bin/env bash
# Builds the Debian packages bounce and bounce-video in a tree of their own, with the flags that
# Debian builds its own packages with, makes them with CPack into OUT and checks them with
# lintian, its pedantic and experimental tags included: a tag that dist/lintian/ does not
# override, with its reason, fails the packages.
# Usage: scripts/package.sh [PACKAGE_BUILD [OUT [JOBS [CMAKE_ARG...]]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
out=${2:-build}
jobs=${3:-$(nproc)}
shift $(($# < 3 ? $# : 3))
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Debian's hardening, all of it (bindnow included), as dpkg-buildflags gives it.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset package -B "$build" -DBOUNCE_PACKAGE_DIR="$out" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" "$@" >/dev/null
cmake --build "$build" -j "$jobs"

rm -f "$out"/bounce_*.deb "$out"/bounce-video_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$out"/bounce_*.deb "$out"/bounce-video_*.deb)
for deb in "${debs[@]}"; do
  echo "package: $deb"
  dpkg-deb --field "$deb" Package Version Depends Recommends | sed 's/^/  /'
done
lintian --pedantic --display-info --display-experimental \
  --fail-on error,warning,info,pedantic,experimental "${debs[@]}"
echo "package: lintian found nothing that dist/lintian/ does not explain"
