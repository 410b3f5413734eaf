#!/usr/bin/env bash
# Builds the PCX loader's libFuzzer target with clang in build-fuzz and fuzzes it for a bounded
# time. Usage: scripts/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

cxx=${FUZZ_CXX:-}
if [ -z "$cxx" ]; then
  for candidate in clang++ clang++-14; do
    if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
  done
fi
[ -n "$cxx" ] || { echo "fuzz.sh: clang++ not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

(cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null)
cmake --build "$build" --target pcx_fuzz -j "$(nproc 2>/dev/null || echo 2)"

# New inputs go to the first folder, which lives in the build folder; the seeds stay as they are.
corpus=$build/pcx-corpus
mkdir -p "$corpus"
# -timeout turns a decoder that never ends into a reported failure.
exec "$build/tests/fuzz/pcx_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=20000 \
  -print_final_stats=1 "$corpus" "$root/tests/fuzz/seeds"
