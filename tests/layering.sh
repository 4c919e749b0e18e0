#!/usr/bin/env bash
# The layering of src/: every include points down the order of the layout
# (base < platform < vfs, image, sound < engine3d < effects < display < shell)
# to a layer that one may know, and SDL's video appears only in src/platform.
# Each offending line is named with its file and include; any one fails.
# Usage: layering.sh <build dir> <source dir>
set -euo pipefail
src=${2:?source dir}/src

# What each layer may include besides itself: a folder, or one header of it.
declare -A knows=(
  [base]=""
  [platform]="base"
  [vfs]="base"
  [image]="base vfs"
  [sound]="base"
  [engine3d]="base image vfs"
  [effects]="base engine3d image vfs sound/clock.h"
  [display]="base platform image"
  [shell]="base platform vfs image sound engine3d effects display"
)

# Modules held to less than their layer: the driver contract knows no
# platform, so a driver on another platform reuses it as it is.
declare -A module_knows=(
  [display/display_driver]="base image"
)

# SDL2 declares the start of its subsystems in SDL.h itself, so the player
# needs it for its audio; no other file outside src/platform may include SDL.
sdl_allowed() { # file, header
  [[ $1 == sound/sdl/player.* && ( $2 == SDL.h || $2 == SDL_audio.h ) ]]
}

fails=0
fail() {
  echo "layering: $1"
  fails=$((fails + 1))
}

cd "$src"
while IFS= read -r -d '' file; do
  layer=${file%%/*}
  if [[ -z ${knows[$layer]+set} ]]; then
    fail "$file: src/$layer is not a layer of the layout"
    continue
  fi
  allowed_here=${knows[$layer]} who=src/$layer
  module=${file%.*}
  if [[ -n ${module_knows[$module]+set} ]]; then
    allowed_here=${module_knows[$module]} who=$module
  fi
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    kind=${BASH_REMATCH[1]} header=${BASH_REMATCH[2]}
    if [[ $header == SDL* || $header == SDL2/* ]]; then
      if [[ $layer != platform ]] && ! sdl_allowed "$file" "${header#SDL2/}"; then
        fail "$file:$lineno: includes <$header>: SDL's video belongs to src/platform"
      fi
      continue
    fi
    [[ $kind == '"' ]] || continue
    if [[ $header != */* ]]; then
      fail "$file:$lineno: includes \"$header\": name the folder (\"layer/file.h\")"
      continue
    fi
    target=${header%%/*}
    [[ $target == "$layer" ]] && continue
    ok=0
    for allowed in $allowed_here; do
      if [[ $allowed == "$target" || $allowed == "$header" ]]; then ok=1; fi
    done
    if ((!ok)); then
      fail "$file:$lineno: includes \"$header\": $who may not know $header"
    fi
  done <"$file"
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0' | sort -z)

if ((fails)); then
  echo "layering: $fails include(s) point the wrong way"
  exit 1
fi
echo "layering: every include under src/ points down the layout"
