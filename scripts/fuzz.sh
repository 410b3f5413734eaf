#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/CMakeLists.txt) with clang in build-fuzz and fuzzes
# each for its share of a bounded time, one after the other; fails when any of them found a
# fault. Usage: scripts/fuzz.sh [SECONDS [TARGET...]]   (default 60 seconds, every target)
set -euo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

[[ $seconds =~ ^[0-9]+$ ]] || { echo "fuzz.sh: SECONDS must be a whole number, got '$seconds'" >&2; exit 2; }

cxx=${FUZZ_CXX:-}
if [ -z "$cxx" ]; then
  for candidate in clang++ clang++-14; do
    if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
  done
fi
[ -n "$cxx" ] || { echo "fuzz.sh: clang++ not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

(cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null)
cmake --build "$build" --target fuzz_targets -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Lines of "NAME EXECUTABLE SEEDS MAX_LEN", one a target, written by the configure step.
mapfile -t targets < "$build/tests/fuzz/fuzz_targets.txt"
if [ $# -gt 0 ]; then
  chosen=()
  for want in "$@"; do
    found=
    for line in "${targets[@]}"; do
      [ "${line%% *}" = "$want" ] && { chosen+=("$line"); found=1; }
    done
    [ -n "$found" ] || { echo "fuzz.sh: no fuzz target '$want'" >&2; exit 2; }
  done
  targets=("${chosen[@]}")
fi

# Each target gets an equal share, at least a second.
share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

failed=()
for line in "${targets[@]}"; do
  read -r name exe seeds max_len <<< "$line"
  # New inputs go to the first folder, which lives in the build folder; the seeds stay as they
  # are.
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  echo "fuzz.sh: $name for $share s"
  # -timeout turns an input that never ends into a reported failure.
  if ! "$exe" -max_total_time="$share" -timeout=10 -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "$corpus" "$seeds"; then
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: faults found by ${failed[*]}; the inputs are in $build" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets, ${share} s each, nothing found"
