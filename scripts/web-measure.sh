#!/usr/bin/env bash
# Measures the browser version: download size, load to first picture, frame pacing over a
# minute of play, and the processor time of Chromium's processes while playing, beside a bare page
# that only puts a 320 x 200 picture on a canvas every frame.
# Usage: scripts/web-measure.sh [WEB_BUILD] [SECONDS] [ROUNDS] [--processor-only]
#        scripts/web-measure.sh [WEB_BUILD] --replays [ROUNDS]   the page's seeks, links and checks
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
if [ "${2:-}" = --replays ]; then
  exec timeout --kill-after=20 1200 node tests/web/measure_replays.mjs "${3:-5}"
fi
exec timeout --kill-after=20 1200 node tests/web/measure.mjs "${2:-60}" "${3:-3}" "${@:4}"
