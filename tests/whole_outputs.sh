# Every file the tools write appears whole or not at all: each output is
# pushed past a file-size limit (ulimit -f) and onto /dev/full, and must end
# with status 1, a message that names the file with the system's reason, no
# temporary left in the folder, and a file already there kept as it was.
# Usage: bash whole_outputs.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/harness.sh"
cd "$build" || exit 1

# limit: "-" for none, else KiB for ulimit -f; out: the output's path; then
# the command. The folder of out holds only "old" before the run.
case_of() {
    local limit=$1 out=$2 reason=$3
    shift 3
    local dir=$work/out
    rm -rf "$dir" && mkdir -p "$dir"
    [[ $out == "$dir"/* ]] && echo old >"$out"
    (
        [[ $limit != - ]] && ulimit -f "$limit"
        "$@" >/dev/null 2>"$work/err"
    )
    local got=$?
    local what="$(basename "$1") ${*:2} (limit $limit)"
    [[ $got == 1 ]] || fail "$what: status $got, not 1"
    grep -qF "cannot write $out: $reason" "$work/err" ||
        fail "$what: no 'cannot write $out: $reason' in: $(tail -3 "$work/err")"
    if [[ $out == "$dir"/* ]]; then
        [[ $(cd "$dir" && ls -A | tr '\n' ' ') == "$(basename "$out") " ]] ||
            fail "$what: the folder holds $(ls -A "$dir" | tr '\n' ' ')"
        cmp -s "$out" <(echo old) || fail "$what: the file already there was changed"
    fi
}
big="File too large"
full="No space left on device"
o=$work/out

case_of 16 "$o/a.wav" "$big" ./vellumine-capture --seconds 2 --wav "$o/a.wav"
case_of - /dev/full "$full" ./vellumine-capture --seconds 2 --wav /dev/full
case_of 16 "$o/t.pos" "$big" ./vellumine-capture --fps 1 --song-table "$o/t.pos"
case_of - /dev/full "$full" ./vellumine-capture --fps 1 --song-table /dev/full
case_of 8 "$o/frame_001800.png" "$big" ./vellumine-capture --frames-at 30 --png "$o"
if command -v ffmpeg >/dev/null; then
    case_of 16 "$o/m.mp4" "$big" ./vellumine-capture --seconds 2 --mp4 "$o/m.mp4"
    # Here ffmpeg's own write fails, and its reason is passed on.
    case_of - /dev/full "" ./vellumine-capture --seconds 2 --fps 10 --mp4 /dev/full
fi
case_of 16 "$o/d.dat" "$big" ./vellumine-pack build data "$o/d.dat"
case_of - /dev/full "$full" ./vellumine-pack build data /dev/full
case_of 16 "$o/p.pcx" "$big" ./vellumine-pack extract data.dat images/pendo.pcx "$o/p.pcx"
case_of - /dev/full "$full" ./vellumine-pack extract data.dat images/pendo.pcx /dev/full
case_of 16 "$o/p.png" "$big" ./vellumine-image data.dat:images/pendo.pcx "$o/p.png"
case_of - /dev/full "$full" ./vellumine-image data.dat:images/pendo.pcx /dev/full
[[ -c /dev/full ]] || fail "/dev/full is no longer a device"

# A file replaced whole keeps its mode, a new one gets the usual mode, and a
# symlink stays a link to the
# file that now holds the new bytes; no temporary is left beside them.
rm -rf "$o" && mkdir -p "$o"
echo old >"$o/real.pcx" && chmod 640 "$o/real.pcx" && ln -s real.pcx "$o/link.pcx"
./vellumine-pack extract data.dat images/pendo.pcx "$o/link.pcx" || fail "extract through a symlink"
[[ -L $o/link.pcx ]] || fail "the symlink was replaced by a file"
./vellumine-pack extract data.dat images/pendo.pcx "$o/want.pcx"
cmp -s "$o/real.pcx" "$o/want.pcx" || fail "the symlink's target does not hold the entry"
[[ $(stat -c %a "$o/real.pcx") == 640 ]] || fail "the mode became $(stat -c %a "$o/real.pcx")"
# A new file gets the mode the umask gives, not the temporary's 600 (for an
# extracted entry, what it leaves of 0644).
[[ $(stat -c %a "$o/want.pcx") == $(printf '%o' $((0644 & ~0$(umask)))) ]] ||
    fail "a new file's mode is $(stat -c %a "$o/want.pcx") under umask $(umask)"
[[ $(ls -A "$o" | tr '\n' ' ') == "link.pcx real.pcx want.pcx " ]] || fail "left: $(ls -A "$o")"

# A WAV holds at most 4 GiB: a longer run is refused before it starts.
timeout 30 ./vellumine-capture --seconds 30000 --wav "$work/long.wav" >/dev/null 2>"$work/err"
[[ $? == 2 ]] && grep -q "4 GiB" "$work/err" || fail "a 30000 s WAV: $(cat "$work/err")"
[[ -e $work/long.wav ]] && fail "a refused WAV left a file"

finish whole_outputs
