#!/usr/bin/env bash
# The layering of src/: every include points down the order of the layout
# (base < platform < vfs, image, sound < engine3d < effects < display < shell)
# to a layer that one may know. A system's own code stays in its platform
# folders (a layer's sdl/, web/, or any other folder under a layer): outside
# them no SDL header or SDL name, no __EMSCRIPTEN__, and no include of a
# platform folder; inside, only that same system's folders. A module's
# *_testing.h (its hooks for tests) is included by its own layer alone, and
# by no tool. Each offending line is named with its file; any one fails.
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

# The platform folder a file is in ("sdl" for platform/sdl/ui.cpp), or "".
platform_of() {
  local rest=${1#*/}
  [[ $rest == */* ]] && echo "${rest%%/*}" || echo ""
}

# SDL's own names: its functions, types and constants, and its integer types.
sdl_name='(^|[^A-Za-z0-9_])(SDL_[A-Za-z0-9_]+|[SU]int(8|16|32|64))'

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
  system=$(platform_of "$file")
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    if [[ -z $system ]]; then
      code=${line%%//*} # the code, without its comment
      if [[ $code =~ (__EMSCRIPTEN[A-Z_]*) ]]; then
        fail "$file:$lineno: ${BASH_REMATCH[1]} outside a platform folder"
      fi
      if [[ $code =~ $sdl_name ]]; then
        fail "$file:$lineno: ${BASH_REMATCH[2]}: SDL's names belong to a platform folder"
      fi
    fi
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    kind=${BASH_REMATCH[1]} header=${BASH_REMATCH[2]}
    if [[ $header == SDL* || $header == SDL2/* ]]; then
      if [[ $system != sdl ]]; then
        fail "$file:$lineno: includes <$header>: SDL belongs to the sdl platform folders"
      fi
      continue
    fi
    [[ $kind == '"' ]] || continue
    if [[ $header != */* ]]; then
      fail "$file:$lineno: includes \"$header\": name the folder (\"layer/file.h\")"
      continue
    fi
    target=${header%%/*}
    wanted=$(platform_of "$header")
    if [[ -n $wanted && $wanted != "$system" ]]; then
      fail "$file:$lineno: includes \"$header\": only the $wanted platform folders may"
      continue
    fi
    if [[ $header == *_testing.h && $target != "$layer" ]]; then
      fail "$file:$lineno: includes \"$header\": a test hook, for its own layer and the tests"
      continue
    fi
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

# The tools are production code too: no test hooks there.
while IFS= read -r hit; do
  fail "${hit%%:*}: includes a test hook (${hit##*:})"
done < <(cd ../tools 2>/dev/null && grep -rnoE '#include "[a-z0-9_/]+_testing\.h"' . || true)

if ((fails)); then
  echo "layering: $fails line(s) break the layering"
  exit 1
fi
echo "layering: every include under src/ points down the layout"
