#!/usr/bin/env bash
# Starts the game in a window from the build's data folder, where the default pictures are made.
set -euo pipefail
build=${1:-build}
data="$build/data"
bounce="$build/host/bounce"
if [ ! -f "$data/6picts.pcx" ] || [ ! -f "$data/6pozadie.pcx" ]; then
  echo "play: the default pictures are missing from $data" >&2
  exit 1
fi
exec "$bounce" --dir "$data"
