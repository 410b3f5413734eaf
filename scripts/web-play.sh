#!/usr/bin/env bash
# Serves the browser version on 127.0.0.1 at a free port and prints the address.
# Usage: scripts/web-play.sh [WEB_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
site="${1:-build-web}/site"
if [ ! -f "$site/bounce.wasm" ]; then
  echo "web-play: no page in $site; build it first (make web)" >&2
  exit 1
fi
exec node host/web/serve.mjs "$site"
