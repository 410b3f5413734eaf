#!/usr/bin/env bash
# Measures the browser version: download size, load to first picture, frame pacing over a
# minute of play. Usage: scripts/web-measure.sh [WEB_BUILD] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
web=${1:-build-web}
if [ ! -f "$web/site/bounce.wasm" ]; then
  echo "web-measure: no page in $web/site; build it first (make web)" >&2
  exit 1
fi
if [ ! -f tests/web/node_modules/playwright-core/package.json ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
export BOUNCE_WEB_SITE="$PWD/$web/site"
export CHROMIUM="${CHROMIUM:-$(command -v chromium)}"
exec timeout --kill-after=20 900 node tests/web/measure.mjs "${2:-60}"
