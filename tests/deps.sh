#!/usr/bin/env bash
# Two sets of packages, scripts/install-deps run and test, each checked:
# - the test set: every outside command the build, the tests and the tools
#   call comes from a package of the test set (or from an essential package,
#   which every Debian system has). A command found only because someone
#   installed it by hand fails here, by name, as it would on a fresh machine.
# - the run set: what the demo's own build uses (the demo preset's configure:
#   its compiler, libraries and programs; the commands of its CMake rules
#   and of the Makefile's run, build, install and deb recipes; the files its
#   tools read from the system) comes from the run set or what those
#   packages depend on.
# Usage: bash deps.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
src=$(cd "$2" && pwd)
cd "$src"

mapfile -t listed < <(scripts/install-deps --list test)
mapfile -t run_listed < <(scripts/install-deps --list run)
is_listed() { local p; for p in "${listed[@]}"; do [[ $p == "$1" ]] && return 0; done; return 1; }

shopt -s nullglob
shell_files=(tests/*.sh tests/*/*.sh scripts/* web/*.sh .ci/run)
cpp_files=(tests/*.cpp tools/*/*.cpp)

# Words in command position in shell scripts and Makefile recipes: the first
# word of each pipeline part, command substitution and list element, after
# keywords, assignments and wrappers such as exec, env, xargs or sudo. Quoted
# text, arithmetic, comments and array literals hold no commands.
strip_shell() {
  awk '
    function push(s) { stack[++sp] = s }
    function pop() { if (sp > 0) sp-- }
    BEGIN { sp = 0; push("N") }
    {
      line = $0; out = ""; n = length(line)
      if (stack[sp] == "N" && line ~ /^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*=\($/) { inarray = 1; next }
      if (inarray) { if (line ~ /^[[:space:]]*\)/) inarray = 0; next }
      for (i = 1; i <= n; i++) {
        c = substr(line, i, 1); st = stack[sp]
        if (st == "S") { if (c == "\047") pop(); continue }
        if (st == "A") {
          if (c == "(") depth[sp]++
          else if (c == ")" && --depth[sp] < 0) pop()
          continue
        }
        if (c == "\\") { i++; if (st != "D") out = out " "; continue }
        if (c == "$" && substr(line, i + 1, 2) == "((") { push("A"); depth[sp] = 1; i += 2; continue }
        if (c == "$" && substr(line, i + 1, 1) == "(") { push("C"); depth[sp] = 0; out = out "\n"; i++; continue }
        if (st == "D") { if (c == "\"") pop(); continue }
        if (c == "#" && (i == 1 || substr(line, i - 1, 1) ~ /[ \t]/)) break
        # A quoted word in command position is a variable command: "@" keeps
        # it from being read as a name.
        if (c == "\047") { push("S"); out = out "@"; continue }
        if (c == "\"") { push("D"); out = out "@"; continue }
        if (c == "(" && substr(line, i + 1, 1) == "(") { push("A"); depth[sp] = 1; i++; continue }
        if (c == "(") depth[sp]++
        if (c == ")") {
          if (depth[sp] > 0) depth[sp]--
          else if (st == "C") { pop(); out = out "\n"; continue }
          else { out = ""; continue } # the end of a case pattern
        }
        out = out c
      }
      print out
    }' "$@"
}
command_words() {
  strip_shell "$@" |
    sed -e 's/`/\n/g' -e 's/||/\n/g' -e 's/&&/\n/g' -e 's/[|;()]/\n/g' \
      -e 's/[[:space:]]{[[:space:]]/\n/g' -e 's/^[[:space:]]*{[[:space:]]/\n/' |
    awk '{
      i = 1
      while (i <= NF) {
        w = $i
        if (w ~ /^(if|then|do|else|elif|while|until|!|exec|time|command|nohup|sudo|\$sudo|env|xargs|-[A-Za-z-]+|[A-Za-z_][A-Za-z0-9_]*=.*)$/) {
          if (w == "xargs" || w == "env") print w
          i++
          continue
        }
        print w
        break
      }
    }' |
    grep -E '^[A-Za-z][A-Za-z0-9_.+-]*$'
}
# Make recipes: the lines that start with a tab, less their @ and - marks.
recipe_words() {
  grep -P '^\t' Makefile | sed -e 's/^\t[@-]*//' -e 's/\$([A-Za-z_]*)/@/g' >"$work/recipes"
  command_words "$work/recipes"
}
# Programs the C++ tests and tools start: a string literal that is a program's
# name, alone or followed by its arguments, where a command is built.
cpp_words() {
  grep -hE 'system\(|popen\(|spawn|args|cmd|command' "$@" |
    grep -oE '"[A-Za-z][A-Za-z0-9_.+-]*( [^"]*)?"' | sed -e 's/^"//' -e 's/[ "].*//'
}
# Functions the scripts define are not commands.
defined_functions() {
  grep -hoE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_-]*\(\)' "$@" | tr -d ' ()'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  command_words "${shell_files[@]}"
  recipe_words
} | sort -u >"$work/shell"
cpp_words "${cpp_files[@]}" | sort -u >"$work/cpp"
defined_functions "${shell_files[@]}" | sort -u >"$work/functions"

fails=0
checked=0
declare -A seen=() paths_of=() owners=()
# First the words that name programs, with every path each goes by: dpkg
# knows a file by the path it installed, before merged /usr and alternatives.
resolve() { # word, where it was found
  local word=$1 path
  [[ -n ${seen[$word]:-} ]] && return
  seen[$word]=1
  case $(type -t "$word") in builtin | keyword) return ;; esac
  grep -qx "$word" "$work/functions" && return
  if ! command -v "$word" >/dev/null; then
    # A literal in C++ code that names no program is only a word.
    [[ $2 == cpp ]] && return
    echo "FAIL: $word is called but not installed: add its package to scripts/install-deps"
    fails=$((fails + 1))
    return
  fi
  local all=()
  for path in $(type -aP "$word"); do
    all+=("$path" "${path/#\/usr\/bin/\/bin}" "${path/#\/usr\/sbin/\/sbin}" "$(readlink -f "$path")")
  done
  paths_of[$word]="${all[*]}"
}
while read -r w; do resolve "$w" shell; done <"$work/shell"
while read -r w; do resolve "$w" cpp; done <"$work/cpp"

# One dpkg query for every path at once.
mapfile -t all_paths < <(printf '%s\n' ${paths_of[@]} | sort -u)
while IFS= read -r line; do
  file=${line#*: }
  for pkg in $(echo "${line%%: *}" | tr ',' ' '); do owners[$file]+="${pkg%%:*} "; done
done < <(dpkg -S "${all_paths[@]}" 2>/dev/null)

for word in "${!paths_of[@]}"; do
  checked=$((checked + 1))
  pkgs=()
  for p in ${paths_of[$word]}; do pkgs+=(${owners[$p]:-}); done
  if [[ ${#pkgs[@]} -eq 0 ]]; then
    echo "FAIL: $word ($(type -P "$word")) comes from no Debian package: install it through scripts/install-deps"
    fails=$((fails + 1))
    continue
  fi
  ok=0
  for pkg in $(printf '%s\n' "${pkgs[@]}" | sort -u); do
    # Essential and required packages are on every Debian system, apt too.
    if is_listed "$pkg" || [[ $pkg == apt ]]; then ok=1; break; fi
    case $(dpkg-query -W -f='${Essential} ${Priority}' "$pkg" 2>/dev/null) in
    "yes "* | *" required") ok=1; break ;;
    esac
  done
  if ((!ok)); then
    echo "FAIL: $word ($(type -P "$word")) comes from $(printf '%s\n' "${pkgs[@]}" | sort -u | tr '\n' ' ')which scripts/install-deps does not list"
    fails=$((fails + 1))
  fi
done

# The check must have seen the programs it exists for.
for must in Xvfb xdotool ffmpeg cmake chromium emcmake python3; do
  [[ -n ${seen[$must]:-} ]] || { echo "FAIL: the scan no longer finds $must"; fails=$((fails + 1)); }
done
test_fails=$fails

# --- the run set ---------------------------------------------------------------
# What a fresh machine has after `install-deps run`: the set and everything
# its packages depend on (every installed alternative of a choice), by the
# installed packages' own Depends and Pre-Depends.
dpkg-query -W -f='${Package}\t${Depends}, ${Pre-Depends}\n' >"$work/depends"
printf '%s\n' "${run_listed[@]}" |
  awk -F '\t' '
    FNR == NR { dep[$1] = $2; next }
    { want[$1] = 1; queue[++n] = $1 }
    END {
      for (i = 1; i <= n; i++) {
        k = split(dep[queue[i]], parts, /[,|]/)
        for (j = 1; j <= k; j++) {
          name = parts[j]
          sub(/^[ \t]+/, "", name); sub(/[ \t(:].*/, "", name)
          if (name != "" && (name in dep) && !(name in want)) { want[name] = 1; queue[++n] = name }
        }
      }
      for (p in want) print p
    }' "$work/depends" - | sort -u >"$work/run_closure"
in_run() { # a package: in the run set's closure, or on every system
  grep -qx "${1%%:*}" "$work/run_closure" && return 0
  [[ $1 == apt ]] && return 0
  case $(dpkg-query -W -f='${Essential} ${Priority}' "${1%%:*}" 2>/dev/null) in
  "yes "* | *" required") return 0 ;;
  esac
  return 1
}
# The demo preset's configure, in a folder of its own: what it found on the
# system is in its cache, as absolute paths.
cmake -S "$src" -B "$work/demo" --preset demo >"$work/demo.log" 2>&1 ||
  { echo "FAIL: the demo preset does not configure: $(tail -5 "$work/demo.log")"; exit 1; }
grep -E '^[A-Za-z0-9_]+:(FILEPATH|PATH)=/' "$work/demo/CMakeCache.txt" |
  grep -v '^CMAKE_INSTALL_PREFIX' | sed 's/^[^=]*=//' | tr ';' '\n' >"$work/run_paths"
# Programs the demo's CMake rules run (not its own, which the build makes)
# and the run-path recipes of the Makefile.
grep -hoE 'COMMAND[[:space:]]+[A-Za-z][A-Za-z0-9_.+-]*' CMakeLists.txt dist/CMakeLists.txt \
  tools/*/CMakeLists.txt | awk '{ print $2 }' | grep -v '^vellumine' >"$work/run_words"
awk '/^[A-Za-z_-]+:/ { t = $1; sub(/:.*/, "", t) } /^\t/ && t ~ /^(all|deps|configure|build|run|install|deb)$/' Makefile |
  sed -e 's/^\t[@-]*//' -e 's/\$([A-Za-z_]*)/@/g' >"$work/run_recipes"
command_words "$work/run_recipes" >>"$work/run_words"
echo cmake >>"$work/run_words" # what runs the rules
for word in $(sort -u "$work/run_words"); do
  case $(type -t "$word") in builtin | keyword) continue ;; esac
  command -v "$word" >/dev/null || { echo "FAIL: the demo's build runs $word, which is not installed"; fails=$((fails + 1)); continue; }
  type -aP "$word" >>"$work/run_paths"
done
# Files the tools read from the system, named in their code.
grep -rhoE '"/usr/share/[^"]+"' tools/*/*.cpp | tr -d '"' >>"$work/run_paths"
run_checked=0
while read -r path; do
  [[ -e $path ]] || continue
  run_checked=$((run_checked + 1))
  run_owners=()
  for candidate in "$path" "$(readlink -f "$path")"; do
    run_owners+=($(dpkg -S "$candidate" 2>/dev/null | sed 's/: .*//' | tr ',' ' '))
    run_owners+=($(dpkg -S "${candidate/#\/usr\/bin/\/bin}" 2>/dev/null | sed 's/: .*//' | tr ',' ' '))
  done
  if ((${#run_owners[@]} == 0)); then
    echo "FAIL: the demo's build uses $path, which comes from no Debian package"
    fails=$((fails + 1))
    continue
  fi
  ok=0
  for pkg in "${run_owners[@]}"; do in_run "$pkg" && { ok=1; break; }; done
  ((ok)) || {
    echo "FAIL: the demo's build uses $path from $(printf '%s ' "${run_owners[@]}" | tr -s ' ')which the run set (install-deps run) does not bring"
    fails=$((fails + 1))
  }
done < <(sort -u "$work/run_paths")
# The scan must have seen what it exists for: the compiler, SDL, the song's
# library.
for must in 'CMAKE_CXX_COMPILER:' 'pkgcfg_lib_SDL2_SDL2:' 'pkgcfg_lib_OPENMPT_openmpt:'; do
  grep -q "^$must" "$work/demo/CMakeCache.txt" || { echo "FAIL: the run check no longer sees $must"; fails=$((fails + 1)); }
done
# The run set builds no test: the demo preset finds no test framework.
grep -qiE '^(GTest|benchmark)_DIR:PATH=/' "$work/demo/CMakeCache.txt" &&
  { echo "FAIL: the demo preset looks for the tests' libraries"; fails=$((fails + 1)); }

if ((fails)); then
  ((test_fails)) && echo "$test_fails command(s) not covered by scripts/install-deps test"
  ((fails > test_fails)) && echo "$((fails - test_fails)) thing(s) the demo's build uses not covered by scripts/install-deps run"
  exit 1
fi
echo "deps: $checked outside commands, each from a test-set or essential package;" \
  "$run_checked files the demo's build uses, each from the run set"
