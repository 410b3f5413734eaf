#!/usr/bin/env bash
# Builds the browser version with Debian's emscripten into WEB_BUILD/site, with the default
# pictures and the icons that the native build draws.
# Usage: scripts/web-build.sh [NATIVE_BUILD] [WEB_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
web=${2:-build-web}

if ! command -v emcc >/dev/null; then
  echo "web-build: emscripten is missing (scripts/install-deps.sh web installs it)" >&2
  exit 1
fi
for picture in 6picts.pcx 6pozadie.pcx; do
  if [ ! -f "$native/data/$picture" ]; then
    echo "web-build: $native/data/$picture is missing; build the native tree first (make build)" >&2
    exit 1
  fi
done

if [ ! -x "$native/tools/make_icons" ]; then
  echo "web-build: $native/tools/make_icons is missing; build the native tree first (make build)" >&2
  exit 1
fi
# The web app's icons: the sizes a phone's home screen and its splash screen ask for.
"$native/tools/make_icons" "$web/icons" 192 512

# The page's browser libraries, at the versions host/web/package-lock.json pins, installed in the
# build tree; the build copies the files the page loads into the site. Installed again only when
# the pins change.
modules="$web/npm"
stamp="$modules/node_modules/.bounce-lock"
if ! cat host/web/package.json host/web/package-lock.json | cmp -s - "$stamp"; then
  mkdir -p "$modules"
  cp host/web/package.json host/web/package-lock.json "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error)
  cat host/web/package.json host/web/package-lock.json >"$stamp"
fi

# Emscripten's tools run under the machine's Node.js and need the modules Debian keeps here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --preset web -B "$web" -DBOUNCE_PICTURES_DIR="$(cd "$native/data" && pwd)" \
  -DBOUNCE_WEB_MODULES="$(cd "$modules/node_modules" && pwd)"
cmake --build "$web" -j "${JOBS:-$(nproc)}"

site="$web/site"
for f in bounce.wasm bounce.js 6picts.pcx 6pozadie.pcx bounce-192.png bounce-512.png; do
  printf 'web-build: %-14s %7d bytes, %7d gzipped\n' "$f" "$(stat -c %s "$site/$f")" \
    "$(gzip -9 -c "$site/$f" | wc -c)"
done
echo "web-build: the page is in $site"
