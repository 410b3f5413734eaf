#!/usr/bin/env bash
# Fails when a file includes from a layer above its own or beside it: the game above the loader
# and the palette, those above the virtual PC, the front ends and the tools at the top and apart.
# host/ is built in floors: core (what every front end shares, the page included), then the
# session (a run of the executable), then video, then the window and the page, and main.cpp
# alone on top. The DOS program, the virtual PC and host/core also include nothing but the C++
# standard library, and none of it that reaches the disk, the wall clock or threads. The tests of
# a folder keep to that folder's layer, with the tests' own helpers.
# Usage: scripts/check-layers.sh [SOURCE_DIR]   (bench/ may include anything)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A may_include=(
  [platform]="platform"
  [pcx]="pcx platform"
  [palette]="palette platform"
  [game]="game pcx palette platform"
  # The core runs the DOS program, so it names the game's entry.
  [host/core]="host/core game platform"
  [host/session]="host/session host/core platform"
  [host/video]="host/video host/session host/core platform"
  [host/window]="host/window host/video host/session host/core platform"
  # The build's tool for the metainfo's screenshots: a frame scaled as the window scales it.
  [host/screenshots]="host/screenshots host/session host/core platform"
  [host/web]="host/web host/core game platform"
  [host/docs]="host/docs host/session host/core platform"
  [host]="host host/core host/session host/video host/window game pcx palette platform"
  [tools]="tools game pcx palette platform"
)
std_only=" platform pcx palette game host/core "
not_std_only=" filesystem fstream iostream chrono ctime thread "

# The tests of a folder: the folder's own rule, and the helpers in tests/.
declare -A tests_of=([tests/host]=host/session [tests/video]=host/video [tests/window]=host/window)
for folder in platform pcx palette game tools; do tests_of[tests/$folder]=$folder; done
for folder in "${!tests_of[@]}"; do
  may_include[$folder]="${may_include[${tests_of[$folder]}]} tests support"
done

# The layer a path lies in: the longest one it lies under, else its top folder.
layer_of() {
  local path=$1 best=${1%%/*} name
  for name in "${!may_include[@]}"; do
    if [[ $path == "$name"/* && ${#name} -gt ${#best} ]]; then best=$name; fi
  done
  echo "$best"
}

# The layer an include names: the tests' helpers are named from tests/ ("support/temp_dir.h",
# "window/window_rig.h") or from the top ("tests/pcx/pcx_rig.h").
included_layer() {
  if [[ $1 == tests/* || -f tests/$1 ]]; then echo tests; else layer_of "$1"; fi
}

wrong=0
report() {
  echo "$1:$2: $3" >&2
  wrong=$((wrong + 1))
}

for folder in platform pcx palette game host tools tests; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' file; do
    layer=$(layer_of "$file")
    [ -n "${may_include[$layer]+set}" ] || continue
    # Only main.cpp lies in host/ itself; anything else there is in a floor.
    if [[ $layer == host && $file == host/*/* ]]; then
      report "$file" 1 "lies in no floor of host/"
      continue
    fi
    while IFS=: read -r line text; do
      if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        target=${BASH_REMATCH[1]}
        # A name without a folder is beside the file itself.
        [[ $target == */* ]] || continue
        if [[ " ${may_include[$layer]} " != *" $(included_layer "$target") "* ]]; then
          report "$file" "$line" "includes $target: $layer/ may include only ${may_include[$layer]// /, }"
        fi
      elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
        target=${BASH_REMATCH[1]}
        [[ $std_only == *" $layer "* ]] || continue
        if [[ ! $target =~ ^[a-z_]+$ ]]; then
          report "$file" "$line" "includes <$target>: $layer/ uses only the C++ standard library"
        elif [[ $not_std_only == *" $target "* ]]; then
          report "$file" "$line" "includes <$target>: $layer/ keeps off the disk, the wall clock and threads"
        fi
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

if [ "$wrong" -gt 0 ]; then
  echo "check-layers: $wrong breach(es) of the layers" >&2
  exit 1
fi
