# An interrupted tool leaves nothing behind: SIGINT, SIGTERM and SIGHUP
# during a capture's WAV, its PNG frames and its MP4, and during a pack's
# build, end the tool with 128 plus the signal and a line saying what was not
# written; the folder then holds what it held before (and, for PNG frames,
# only whole frames), the temporary folder no part of the MP4, and no ffmpeg
# of the run is left.
# Usage: bash interrupts.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/harness.sh"
cd "$build" || exit 1
export TMPDIR=$work/tmp && mkdir -p "$TMPDIR"
out=$work/out
status_of() { case $1 in INT) echo 130 ;; TERM) echo 143 ;; HUP) echo 129 ;; esac }

# A frame is whole when it ends with the PNG's IEND chunk.
whole_png() { [[ $(tail -c 8 "$1" | od -An -tx1 | tr -d ' \n') == 49454e44ae426082 ]]; }

# signal, what, the file whose appearing shows the output under way, the
# line's end, then the command. The tool's signals are its own (set -m: not
# ignored as in a background job).
interrupted() {
    local sig=$1 what=$2 sign=$3 said=$4
    shift 4
    rm -rf "$out" && mkdir -p "$out" && echo old >"$out/old"
    set -m
    "$@" >/dev/null 2>"$work/err" &
    local pid=$!
    set +m
    local i
    for ((i = 0; i < 600; ++i)); do
        compgen -G "$sign" >/dev/null && break
        sleep 0.05
    done
    compgen -G "$sign" >/dev/null || fail "$what: $sign never appeared"
    sleep 0.3
    kill -"$sig" "$pid"
    wait "$pid"
    local got=$?
    what="$what, SIG$sig"
    [[ $got == $(status_of "$sig") ]] || fail "$what: status $got"
    local tool
    tool=$(basename "$1")
    grep -qxF "$tool: interrupted by SIG$sig; not written: $said" "$work/err" ||
        fail "$what: said $(grep -v '^\[' "$work/err" | tail -2)"
    local f left=()
    for f in "$out"/* "$out"/.[!.]*; do
        [[ -e $f ]] || continue
        case $(basename "$f") in
        old) cmp -s "$f" <(echo old) || fail "$what: the file already there changed" ;;
        frame_[0-9][0-9][0-9][0-9][0-9][0-9].png) whole_png "$f" || fail "$what: $f is not whole" ;;
        *) left+=("$(basename "$f")") ;;
        esac
    done
    ((${#left[@]} == 0)) || fail "$what: left ${left[*]}"
    [[ -z $(ls -A "$TMPDIR") ]] || fail "$what: left in TMPDIR: $(ls -A "$TMPDIR")"
    pgrep -f "ffmpeg.*$out" >/dev/null && fail "$what: an ffmpeg is still running"
}

cap=(./vellumine-capture --data "$build")
for sig in INT TERM HUP; do
    interrupted $sig "capture mid-WAV" "$out/.a.wav.tmp*" "$out/a.wav" \
        "${cap[@]}" --seconds 600 --wav "$out/a.wav"
    interrupted $sig "capture mid-PNG" "$out/frame_000010.png" "the frames still to come in $out" \
        "${cap[@]}" --seconds 600 --png "$out"
    if command -v ffmpeg >/dev/null; then
        interrupted $sig "capture mid-MP4" "$out/.m.mp4.video.mp4.tmp*" "$out/w.wav, $out/m.mp4" \
            "${cap[@]}" --seconds 600 --fps 10 --wav "$out/w.wav" --mp4 "$out/m.mp4"
    fi
done
# The pack writes as it reads: a folder of large files keeps it at work long
# enough to be stopped with its output under way.
mkdir -p "$work/big"
for i in 1 2; do head -c 40000000 /dev/urandom >"$work/big/noise$i"; done
for sig in INT TERM HUP; do
    interrupted $sig "pack mid-build" "$out/.p.dat.tmp*" "$out/p.dat" \
        ./vellumine-pack build "$work/big" "$out/p.dat"
done

finish interrupts
