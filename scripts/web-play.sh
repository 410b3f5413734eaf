#!/usr/bin/env bash
# Serves the browser version and prints the address: on 127.0.0.1, or with --lan on every
# address of the machine, so that a phone on the same network can play it. PORT 0 or none
# takes a free one.
# Usage: scripts/web-play.sh [WEB_BUILD] [PORT] [--lan]
set -euo pipefail
cd "$(dirname "$0")/.."
lan=()
args=()
for arg in "$@"; do
  if [ "$arg" = --lan ]; then lan=(--lan); else args+=("$arg"); fi
done
site="${args[0]:-build-web}/site"
if [ ! -f "$site/bounce.wasm" ]; then
  echo "web-play: no page in $site; build it first (make web)" >&2
  exit 1
fi
exec node host/web/serve.mjs "$site" "${args[1]:-0}" "${lan[@]}"
