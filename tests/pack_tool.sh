#!/usr/bin/env bash
# vellumine-pack: build -> list -> extract round trip, repeatable output, and
# a one-line error with a failing status on bad input.
set -euo pipefail
build=$1
tool="$build/vellumine-pack"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { # description, then the command that must succeed
  local what=$1; shift
  if ! "$@"; then echo "FAIL: $what"; fails=$((fails + 1)); fi
}

mkdir -p "$work/data/intro" "$work/data/objects/deep"
printf 'GIF89a not really' >"$work/data/intro/logo.gif"
head -c 70000 /dev/urandom >"$work/data/objects/deep/noise.lwo"
for i in $(seq 1 400); do echo 'the scroller text'; done >"$work/data/scroll.txt"
: >"$work/data/empty.bin"
ln -s intro "$work/data/link-to-dir"

"$tool" build "$work/data" "$work/a.dat"
"$tool" build "$work/data" "$work/b.dat"
check "same folder gives the same bytes" cmp -s "$work/a.dat" "$work/b.dat"

"$tool" list "$work/a.dat" >"$work/list.txt"
cut -f1 "$work/list.txt" >"$work/names.txt"
printf '%s\n' empty.bin intro/logo.gif objects/deep/noise.lwo scroll.txt >"$work/want.txt"
check "entries named by relative path, sorted" diff -u "$work/want.txt" "$work/names.txt"
check "list shows the unpacked size" grep -qP '^scroll.txt\t\d+\t7200$' "$work/list.txt"
check "text deflates" awk -F'\t' '$1 == "scroll.txt" && $2 < $3 / 10 { ok = 1 } END { exit !ok }' \
  "$work/list.txt"

for f in empty.bin intro/logo.gif objects/deep/noise.lwo scroll.txt; do
  "$tool" extract "$work/a.dat" "$f" "$work/out"
  check "extract $f gives the same bytes" cmp -s "$work/data/$f" "$work/out"
done
# Names match as the device matches them: any case, either separator.
"$tool" extract "$work/a.dat" 'INTRO\LOGO.GIF' "$work/out"
check "extract with another case and separator" cmp -s "$work/data/intro/logo.gif" "$work/out"

# Bad input: one line on stderr, a failing status.
expect_failure() { # description, then the command
  local what=$1; shift
  if "$@" 2>"$work/err"; then
    echo "FAIL: $what succeeded"; fails=$((fails + 1)); return
  fi
  if [ "$(wc -l <"$work/err")" -ne 1 ]; then
    echo "FAIL: $what: expected one line, got:"; cat "$work/err"; fails=$((fails + 1))
  fi
}
printf 'not a pack at all, no' >"$work/junk.dat"
head -c 100 "$work/a.dat" >"$work/cut.dat"
mkdir -p "$work/case/a" && : >"$work/case/a/x" && : >"$work/case/a/X"
mkdir -p "$work/long" && : >"$work/long/$(printf 'n%.0s' $(seq 1 250))" \
  && mkdir -p "$work/long/dir12" && : >"$work/long/dir12/$(printf 'm%.0s' $(seq 1 250))"
expect_failure "list of a missing file" "$tool" list "$work/missing.dat"
expect_failure "list of junk" "$tool" list "$work/junk.dat"
expect_failure "list of a cut pack" "$tool" list "$work/cut.dat"
expect_failure "extract of a missing entry" "$tool" extract "$work/a.dat" nothing "$work/out"
expect_failure "extract into a missing folder" "$tool" extract "$work/a.dat" scroll.txt \
  "$work/no/such/out"
expect_failure "build of a missing folder" "$tool" build "$work/missing" "$work/c.dat"
expect_failure "build of names differing in case" "$tool" build "$work/case" "$work/c.dat"
expect_failure "build of a name over 255 bytes" "$tool" build "$work/long" "$work/c.dat"
expect_failure "build into a missing folder" "$tool" build "$work/data" "$work/no/such/c.dat"
expect_failure "no arguments" "$tool"
expect_failure "unknown command" "$tool" pack "$work/data" "$work/c.dat"
check "failed builds leave no file" test ! -e "$work/c.dat"

exit $((fails > 0))
