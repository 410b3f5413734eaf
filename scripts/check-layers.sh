#!/usr/bin/env bash
# Fails when a file includes from a layer above its own: the game above the loader and the
# palette, those above the virtual PC, the front ends and the tools at the top and apart. The
# DOS program and the virtual PC also include nothing but the C++ standard library, and none of
# it that reaches the disk, the wall clock or threads: those belong to host/. The tests of a
# folder keep to that folder's layer, with the tests' own helpers.
# Usage: scripts/check-layers.sh [SOURCE_DIR]   (bench/ may include anything)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A may_include=(
  [platform]="platform"
  [pcx]="pcx platform"
  [palette]="palette platform"
  [game]="game pcx palette platform"
  [host]="host game pcx palette platform"
  [tools]="tools game pcx palette platform"
)
below_host="platform pcx palette game"
not_below_host=" filesystem fstream iostream chrono ctime thread "

# The tests of a folder: the folder's own rule, and the helpers in tests/.
for folder in "${!may_include[@]}"; do
  may_include[tests/$folder]="${may_include[$folder]} tests support"
done

wrong=0
report() {
  echo "$1:$2: $3" >&2
  wrong=$((wrong + 1))
}

for folder in "${!may_include[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' file; do
    while IFS=: read -r line text; do
      if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        target=${BASH_REMATCH[1]}
        # A name without a folder is beside the file itself.
        [[ $target == */* ]] || continue
        top=${target%%/*}
        if [[ " ${may_include[$folder]} " != *" $top "* ]]; then
          report "$file" "$line" "includes $target: $folder/ may include only ${may_include[$folder]// /, }"
        fi
      elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
        target=${BASH_REMATCH[1]}
        [[ " $below_host " == *" $folder "* ]] || continue
        if [[ ! $target =~ ^[a-z_]+$ ]]; then
          report "$file" "$line" "includes <$target>: $folder/ uses only the C++ standard library"
        elif [[ $not_below_host == *" $target "* ]]; then
          report "$file" "$line" "includes <$target>: the disk, the wall clock and threads belong to host/"
        fi
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

if [ "$wrong" -gt 0 ]; then
  echo "check-layers: $wrong include(s) against the layers" >&2
  exit 1
fi
