#!/usr/bin/env bash
# Tests the browser version in Debian's headless Chromium, driven by playwright-core at the
# version pinned in tests/web/package-lock.json (no browser of its own is downloaded).
# Usage: scripts/web-test.sh [NATIVE_BUILD] [WEB_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
web=${2:-build-web}

for f in "$web/site/bounce.wasm" "$native/host/bounce" "$native/data/6picts.pcx"; do
  if [ ! -f "$f" ]; then
    echo "web-test: $f is missing; build first (make web)" >&2
    exit 1
  fi
done
chromium=$(command -v chromium || true)
if [ -z "$chromium" ]; then
  echo "web-test: chromium is missing (scripts/install-deps.sh web installs it)" >&2
  exit 1
fi

stamp=tests/web/node_modules/.bounce-lock
if ! cmp -s tests/web/package-lock.json "$stamp"; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  cp tests/web/package-lock.json "$stamp"
fi

export BOUNCE_WEB_SITE="$PWD/$web/site"
export BOUNCE_EXE="$PWD/$native/host/bounce"
export BOUNCE_DATA_DIR="$PWD/$native/data"
export CHROMIUM="$chromium"
# One file at a time: the tests run the game in real time and must not starve each other.
exec timeout --kill-after=20 600 node --test --test-concurrency=1 tests/web/*.test.mjs
