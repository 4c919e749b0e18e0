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
check "failed builds leave no file" test ! -e "$work/c.dat"
# What is not a regular file is refused at once, never waited on.
mkfifo "$work/fifo"
expect_failure "list of a FIFO" timeout 5 "$tool" list "$work/fifo"
expect_failure "list of a device" timeout 5 "$tool" list /dev/zero
expect_failure "extract from a FIFO" timeout 5 "$tool" extract "$work/fifo" x "$work/out"
check "a FIFO is named as not a regular file" grep -qx "vellumine-pack: $work/fifo: not a regular file" "$work/err"

# A pack holds its folder and nothing else. A link that leads outside stops
# the build with its name, whether to a file or a folder; a link to a file
# inside is packed as that file under its own name.
mkdir -p "$work/outside" "$work/trap/sub"
echo private >"$work/outside/secret"
echo a >"$work/trap/a.txt"
ln -s a.txt "$work/trap/b.txt"
ln -s ../a.txt "$work/trap/sub/c.txt"
"$tool" build "$work/trap" "$work/t.dat" 2>"$work/err" || :
check "links inside are packed: $(cat "$work/err")" test -s "$work/t.dat"
"$tool" list "$work/t.dat" | cut -f1 >"$work/names.txt" || :
printf '%s\n' a.txt b.txt sub/c.txt >"$work/want.txt"
check "a link inside is packed under its own name" diff -u "$work/want.txt" "$work/names.txt"
"$tool" extract "$work/t.dat" sub/c.txt "$work/out" || :
check "a link inside holds its file's bytes" cmp -s "$work/trap/a.txt" "$work/out"
rm -f "$work/t.dat"
for link in "$work/outside/secret" ../../outside/secret "$work/outside" /nonexistent/file ../..; do
  ln -sfn "$link" "$work/trap/sub/x"
  got=0; "$tool" build "$work/trap" "$work/t.dat" 2>"$work/err" || got=$?
  check "a link to $link stops the build ($got)" test "$got" = 1
  check "a link to $link is named: $(cat "$work/err")" \
    grep -q "^vellumine-pack: $work/trap/sub/x: a symbolic link that leads outside $work/trap (to " "$work/err"
  check "a link to $link leaves no pack" test ! -e "$work/t.dat"
  rm -f "$work/t.dat"
done
rm -f "$work/trap/sub/x"

# A pack made elsewhere: names that climb out, an absolute one, control bytes.
python3 "$(dirname "$0")/lib/planted_pack.py" "$work/planted.dat"
"$tool" list "$work/planted.dat" | cut -f1 >"$work/names.txt" || :
printf '%s\n' ../../escaped /etc/escaped 'a\\..\\..\\b' 'line\nbreak\ttab\033[31mred\\x\302\233å' >"$work/want.txt"
check "list escapes control bytes" diff -u "$work/want.txt" "$work/names.txt"
for name in ../../escaped /etc/escaped 'a\..\..\b'; do
  rm -f "$work/out"
  got=0; (cd "$work/data" && "$tool" extract "$work/planted.dat" "$name" "$work/out") 2>"$work/err" || got=$?
  check "extract of $name is refused ($got)" test "$got" = 1
  check "extract of $name says why: $(cat "$work/err")" grep -q "the entry .* is not a name a pack may hold" "$work/err"
  check "extract of $name writes nothing" test ! -e "$work/out"
done
check "nothing escaped the folder" test ! -e "$work/escaped"
# Its bytes get what the umask leaves of 0644, whatever the pack.
for mask in 0 077; do
  rm -f "$work/out"
  (umask $mask && "$tool" extract "$work/a.dat" scroll.txt "$work/out") || :
  check "extract under umask $mask makes $(printf '%o' $((0644 & ~mask)))" \
    test "$(stat -c %a "$work/out")" = "$(printf '%o' $((0644 & ~mask)))"
done

# The size is known before a byte is read, and files are read a block at a
# time: a 3 GiB file under a 1 GiB address-space limit, and a 2.2 GB one, are
# refused at once; a 300 MiB one packs under a limit it would not fit in.
mkdir -p "$work/huge"
# The address checker reserves its shadow memory up front: no limit for it.
if grep -q '^VELLUMINE_SANITIZER:.*=address$' "$build/CMakeCache.txt" 2>/dev/null; then
  limit_v() { :; }
else
  limit_v() { ulimit -v "$1"; }
fi
truncate -s 3G "$work/huge/three"
got=0; (limit_v 1048576; timeout 10 "$tool" build "$work/huge" "$work/h.dat") 2>"$work/err" || got=$?
check "3 GiB under ulimit -v 1 GiB: status 1 ($got)" test "$got" = 1
check "3 GiB: too large: $(cat "$work/err")" grep -qx "vellumine-pack: three: too large for a pack entry" "$work/err"
rm -f "$work/huge/three" && truncate -s 2200000000 "$work/huge/big"
got=0; timeout 2 "$tool" build "$work/huge" "$work/h.dat" 2>"$work/err" || got=$?
check "2.2 GB is refused at once ($got: $(cat "$work/err"))" grep -qx "vellumine-pack: big: too large for a pack entry" "$work/err"
rm -f "$work/huge/big" && truncate -s 300M "$work/huge/zeros"
got=0; (limit_v 262144; "$tool" build "$work/huge" "$work/h.dat") 2>"$work/err" || got=$?
check "300 MiB under ulimit -v 256 MiB packs ($got: $(cat "$work/err"))" test "$got" = 0
check "300 MiB: the unpacked size" grep -qP '^zeros\t\d+\t314572800$' <("$tool" list "$work/h.dat")
rm -rf "$work/huge" "$work/h.dat"

# The command line, the same way for both tools: GNU style, --help and
# --version on standard output, mistakes with status 2 and a pointer to --help.
image="$build/vellumine-image"
"$tool" build "$work/data" "$work/a.dat"
command_case() { # program, status, what standard error starts with ("" for nothing), arguments
  local program=$1 status=$2 said=$3; shift 3
  local got=0
  timeout 5 "$program" "$@" >"$work/out" 2>"$work/err" || got=$?
  if [ "$got" != "$status" ] || [ "$(head -c ${#said} "$work/err")" != "$said" ] ||
     { [ -z "$said" ] && [ -s "$work/err" ]; }; then
    echo "FAIL: $(basename "$program") $*: status $got, said: $(cat "$work/err")"; fails=$((fails + 1))
  fi
}
for p in "$tool" "$image"; do
  n=$(basename "$p")
  command_case "$p" 0 "" --help
  command_case "$p" 0 "" -h
  command_case "$p" 0 "" --version
  check "$n --help prints the usage on standard output" grep -q "^Usage: $n " <("$p" --help)
  check "$n --version" test "$("$p" -V | head -1)" = "$n (Vellumine) $("$build/vellumine" --version | head -1 | cut -d' ' -f2)"
  command_case "$p" 2 "$n: unrecognized option '--bogus'
Try '$n --help' for more information." --bogus
  command_case "$p" 2 "$n: option '--help' doesn't allow an argument" --help=x
  command_case "$p" 2 "$n: invalid option -- 'x'" -x
done
# A standard output that cannot take the answer is reported, by these tools and
# by the demo itself, as the capture tool's own test checks for it.
for p in "$tool" "$image" "$build/vellumine"; do
  n=$(basename "$p")
  for opt in --help --version; do
    got=0; "$p" $opt >/dev/full 2>"$work/err" || got=$?
    check "$n $opt >/dev/full ends with status 1 ($got)" test "$got" = 1
    check "$n $opt >/dev/full says why" grep -qx "$n: write error on standard output: No space left on device" "$work/err"
  done
done
command_case "$tool" 2 "vellumine-pack: a command is needed: build, list or extract"
command_case "$tool" 2 "vellumine-pack: unknown command 'pack'" pack "$work/data" "$work/c.dat"
command_case "$tool" 2 "vellumine-pack: wrong number of arguments for list" list
command_case "$tool" 0 "" list -- "$work/a.dat"
command_case "$tool" 0 "" list "$work/a.dat" --version
command_case "$image" 2 "vellumine-image: IN and OUT.png are needed" "$work/a.dat"
command_case "$image" 2 "vellumine-image: extra operand 'c'" a b c
command_case "$image" 1 "vellumine-image: $work/fifo: not a regular file" "$work/fifo" "$work/o.png"
command_case "$image" 1 "vellumine-image: /dev/zero: not a regular file" /dev/zero "$work/o.png"
command_case "$image" 1 "vellumine-image: $work: not a regular file" "$work" "$work/o.png"
# What cannot be opened says why: the system's reason, or the pack's.
command_case "$image" 1 "vellumine-image: cannot open $work/none.pcx: No such file or directory" \
  "$work/none.pcx" "$work/o.png"
command_case "$image" 1 "vellumine-image: cannot open $work/a.dat:no/such.pcx: no such entry in the pack" \
  "$work/a.dat:no/such.pcx" "$work/o.png"
echo 'not a pack' >"$work/bad.dat"
command_case "$image" 1 "vellumine-image: cannot read the pack $work/bad.dat: not a pack, or a damaged one (its trailer or directory)" \
  "$work/bad.dat:logo.gif" "$work/o.png"
check "a refused picture leaves no PNG" test ! -e "$work/o.png"
# Standard output that cannot take a listing is a failure, not a silent loss.
"$tool" list "$work/a.dat" >/dev/full 2>"$work/err" && { echo "FAIL: list >/dev/full succeeded"; fails=$((fails + 1)); }
check "list >/dev/full says why" grep -q "write error on standard output: No space left on device" "$work/err"

exit $((fails > 0))
