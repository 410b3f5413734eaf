#!/usr/bin/env bash
# Starts the game from the build's data folder, where the default pictures are made.
set -euo pipefail
build=${1:-build}
data="$build/data"
bounce="$build/host/bounce"
if [ ! -f "$data/6picts.pcx" ] || [ ! -f "$data/6pozadie.pcx" ]; then
  echo "play: the default pictures are missing from $data" >&2
  exit 1
fi
echo "No window front end yet: playing headless with a short demo key script."
keys=$(mktemp)
trap 'rm -f "$keys"' EXIT
cat >"$keys" <<'KEYS'
# Right Shift for two seconds, Left Shift for three, then Esc.
1500 36
3500 B6
4000 2A
7000 AA
9000 01
KEYS
exec "$bounce" --headless --dir "$data" --keys "$keys" --trace "$build/play-trace.jsonl" \
  --screenshot "5000:$build/play-5s.png" --wav "$build/play.wav"
