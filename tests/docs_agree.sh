#!/usr/bin/env bash
# The demo's three descriptions agree. The man page vellumine(6) is the
# whole reference: every option `vellumine --help` lists and every option
# the README names is in it; each option's values are the same wherever the
# option is given; the window's default size is told the same way in all
# three.
# Usage: bash docs_agree.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$(dirname "$0")/lib/harness.sh"

"$build/vellumine" --help >"$work/help.txt" || { echo "FAIL: vellumine --help"; exit 1; }
MANWIDTH=400 man -l "$build/dist/man/vellumine.6" >"$work/man.txt" 2>/dev/null ||
  { echo "FAIL: man -l vellumine.6"; exit 1; }
# Words joined across lines, so a phrase may wrap anywhere.
flat() { tr -s ' \n\t' ' ' <"$1" | sed 's/\\|/|/g'; }
flat "$work/help.txt" >"$work/help.flat"
flat "$work/man.txt" >"$work/man.flat"
flat "$src/README.md" >"$work/readme.flat"

options() { grep -oE -- '--[a-z][a-z-]+' "$1" | sort -u; }
options "$work/help.txt" >"$work/help.options"
[[ $(wc -l <"$work/help.options") -ge 5 ]] || fail "--help lists too few options: $(cat "$work/help.options")"
for o in $(cat "$work/help.options"); do
  grep -qF -- "$o" "$work/man.flat" || fail "--help lists $o, the man page does not"
done
for o in $(options "$work/readme.flat" | grep -vxE -- '--preset|--build|--bind|--list'); do
  grep -qF -- "$o" "$work/man.flat" || fail "the README names $o, the man page does not"
done

# Each option's values, as OPTION=A|B|C in the README: the same words in the
# man page, and in --help where it lists the option.
while read -r o values; do
  for v in ${values//|/ }; do
    grep -qE -- "(^| )$v( |$)" "$work/man.flat" || fail "the man page does not list $v for $o"
    if grep -qxF -- "$o" "$work/help.options"; then
      grep -qE -- "(^| )$v( |$)" "$work/help.flat" || fail "--help does not list $v for $o"
    fi
  done
done < <(grep -oE -- '--[a-z-]+=[a-z]+(\|[a-z]+)+' "$work/readme.flat" | sort -u | tr '=' ' ')
grep -qE -- '--scaling=' "$work/readme.flat" || fail "the README gives no values of --scaling"

for where in help man readme; do
  grep -qF "three quarters of the desktop" "$work/$where.flat" ||
    fail "the $where text does not say the window fits three quarters of the desktop"
done
finish docs_agree
