# vellumine-capture as a user runs it: the same run gives the same bytes, the
# outputs are what they claim to be, and mistakes end with a message.
# Usage: bash capture.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
tool="$build/vellumine-capture"
source "$(dirname "$0")/lib/harness.sh"

# Runs the tool from the build folder; the report goes to $work/$1.txt.
run() {
    local name=$1
    shift
    (cd "$build" && "$tool" "$@" >"$work/$name.txt" 2>"$work/$name.err")
}

hashes() { grep '^frames hash' "$work/$1.txt"; }

# --- the same inputs give the same frames and sound ---
run a --seconds 20 --wav "$work/a.wav" --frames-at 5,19.99 --png "$work/a" || fail "first 20 s run"
run b --seconds 20 --wav "$work/b.wav" --frames-at 5,19.99 --png "$work/b" || fail "second 20 s run"
[ -n "$(hashes a)" ] || fail "no hash line in the report"
[ "$(hashes a)" = "$(hashes b)" ] || fail "frame or audio hashes differ: $(hashes a) / $(hashes b)"
cmp -s "$work/a.wav" "$work/b.wav" || fail "the two WAV files differ"
for f in frame_000300.png frame_001199.png; do
    [ -f "$work/a/$f" ] || fail "missing $f"
    cmp -s "$work/a/$f" "$work/b/$f" || fail "$f differs between runs"
done
# Keys change the frames, never the song.
run k --seconds 20 --wav "$work/k.wav" --keys 1:space,2:p || fail "run with keys"
[ "$(hashes k | cut -d, -f1)" != "$(hashes a | cut -d, -f1)" ] || fail "keys left the frames as they were"
cmp -s "$work/a.wav" "$work/k.wav" || fail "keys changed the sound"

# --- the WAV holds whole 14 ms ticks up to the end, whatever the frame rate ---
# 20 s is 1428 ticks of 672 frames: 959616 frames of 4 bytes after the 44-byte header.
[ "$(stat -c %s "$work/a.wav")" = $((44 + 959616 * 4)) ] || fail "WAV size $(stat -c %s "$work/a.wav")"
[ "$(soxi -s "$work/a.wav" 2>/dev/null)" = 959616 ] || fail "sox reads $(soxi -s "$work/a.wav") frames"
[ "$(soxi -r "$work/a.wav" 2>/dev/null)" = 48000 ] || fail "WAV rate"
run r --seconds 20 --fps 25 --wav "$work/r.wav" || fail "run at 25 fps"
cmp -s "$work/a.wav" "$work/r.wav" || fail "the sound depends on the frame rate"
grep -q '^capture: 500 frames at 25 fps' "$work/r.txt" || fail "25 fps for 20 s is not 500 frames"
# The song is not silence.
peak=$(sox "$work/a.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "the WAV is (nearly) silent: peak $peak"

# --- --png writes every frame, and they are pictures of the frame ---
run p --seconds 1 --fps 10 --png "$work/p" || fail "--png run"
[ "$(ls "$work/p" | wc -l)" = 10 ] || fail "--png wrote $(ls "$work/p" | wc -l) files, not 10"
[ "$(identify -format '%w %h' "$work/p/frame_000009.png" 2>/dev/null)" = "320 240" ] ||
    fail "frame_000009.png is not a 320x240 picture"

# --- --mp4: H.264 of the asked height at 4:3, AAC, the same bytes every time ---
if command -v ffmpeg >/dev/null; then
    run m1 --seconds 2 --fps 30 --mp4 "$work/m1.mp4" --video-height 480 ||
        fail "--mp4 run: $(cat "$work/m1.err")"
    run m2 --seconds 2 --fps 30 --mp4 "$work/m2.mp4" --video-height 480 || fail "second --mp4 run"
    cmp -s "$work/m1.mp4" "$work/m2.mp4" || fail "the two MP4 files differ"
    grep -Eq '^end-to-end real-time factor .* \(video encoder on [0-9]+ threads\)$' "$work/m1.txt" ||
        fail "the MP4's report does not give the encoder's threads"
    streams=$(ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate \
        -of csv=p=0 "$work/m1.mp4")
    [ "$streams" = "$(printf 'h264,640,480\naac,48000')" ] || fail "MP4 streams: $streams"
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
        -of csv=p=0 "$work/m1.mp4")
    [ "$frames" = 60 ] || fail "MP4 holds $frames frames, not 60"
    ls "$work" | grep -q 'm1.mp4.' && fail "--mp4 left its temporary files"

    # Each height and scaling: the picture's size, and the frame lit inside
    # the rectangle its scaling gives, with black bars round it.
    # height scaling  width  rectangle x0 y0 x1 y1 (inclusive; a one-column bar
    # is left out, as the encoder blurs it)
    while read -r height scaling width x0 y0 x1 y1; do
        name="h$height-$scaling"
        run "$name" --seconds 4.5 --fps 2 --mp4 "$work/$name.mp4" --video-height "$height" \
            --scaling "$scaling" </dev/null || { fail "$name: $(cat "$work/$name.err")"; continue; }
        size=$(ffprobe -v error -select_streams v -show_entries stream=width,height \
            -of csv=p=0 "$work/$name.mp4")
        [ "$size" = "$width,$height" ] || fail "$name: the picture is $size, not $width,$height"
        ffmpeg -nostdin -v error -sseof -0.5 -i "$work/$name.mp4" -frames:v 1 -f rawvideo -pix_fmt gray \
            "$work/$name.gray" || { fail "$name: no frame to read"; continue; }
        python3 "$2/tests/mp4_frame_check.py" "$work/$name.gray" "$width" "$height" "$x0" "$y0" "$x1" "$y1" ||
            fail "$name: the frame is not at $x0,$y0-$x1,$y1: $(cat "$work/$name.err" | tail -1)"
    done <<<"360 sharp 480 0 0 479 359
360 integer 480 80 60 399 299
250 nearest 334 0 0 333 249
1080 integer 1440 80 60 1359 1019"

    # True colours: BT.709 in limited range, said so in the stream, and the
    # frame's flat areas (the glenz red, the background blue, the end part's
    # white) come back as the PNG of the same frame has them. The keys go
    # straight to the scenes that show them.
    keys=0.1:space,0.2:space,0.3:space,0.4:space,0.5:space,0.6:space,14.1:space,14.2:space,14.3:space
    run col --fps 10 --seconds 16.5 --keys "$keys" --frames-at 14,16.4 --png "$work/col" \
        --mp4 "$work/col.mp4" --scaling integer || fail "colour run: $(cat "$work/col.err")"
    tags=$(ffprobe -v error -select_streams v -show_entries \
        stream=color_range,color_space,color_transfer,color_primaries -of csv=p=0 "$work/col.mp4")
    [ "$tags" = tv,bt709,bt709,bt709 ] || fail "the MP4's colour tags: $tags"
    # Decoded as its tags say; untagged, as players take HD video: BT.709.
    IFS=, read -r range matrix _ _ <<<"$tags"
    [ "$matrix" = unknown ] && matrix=bt709
    [ "$range" = unknown ] && range=tv
    while read -r n colours; do
        ffmpeg -nostdin -v error -i "$work/col/frame_000$n.png" -f rawvideo -pix_fmt rgb24 \
            "$work/col$n.rgb" &&
            ffmpeg -nostdin -v error -i "$work/col.mp4" -frames:v 1 -f rawvideo \
                -vf "select=eq(n\,$n),scale=in_color_matrix=$matrix:in_range=$range,format=rgb24" \
                "$work/col$n.video.rgb" || { fail "frame $n: cannot decode"; continue; }
        # 1440x1080 at integer scaling: blocks of 4 from 80,60.
        python3 "$2/tests/mp4_colour_check.py" "$work/col$n.rgb" 320 240 "$work/col$n.video.rgb" \
            1440 1080 80 60 4 $colours >"$work/col$n.check" ||
            fail "frame $n's colours in the MP4: $(cat "$work/col$n.check")"
    done <<<"140 ff0000 101040
164 ffffff 101040"

    # A FIFO takes a fragmented MP4; its parts go in TMPDIR, or beside it
    # where TMPDIR is empty, missing or a file, and none is left.
    fifo="$work/fifo-$$.mp4"
    mkfifo "$fifo"
    touch "$work/a-file"
    mkdir -p "$work/tmp"
    for tmp in "$work/tmp" "" "$work/missing" "$work/a-file"; do
        cat "$fifo" >"$work/from-fifo.mp4" &
        reader=$!
        (cd "$build" && TMPDIR=$tmp timeout 120 "$tool" --seconds 1 --fps 10 --mp4 "$fifo" \
            --video-height 240 >"$work/fifo.txt" 2>"$work/fifo.err")
        status=$?
        wait "$reader"
        [ "$status" = 0 ] || fail "--mp4 to a FIFO with TMPDIR='$tmp': status $status, $(tail -1 "$work/fifo.err")"
        streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/from-fifo.mp4" | tr '\n' ' ')
        [ "$streams" = "h264 aac " ] || fail "the MP4 from the FIFO with TMPDIR='$tmp' holds: $streams"
        left=$(ls -A "$work" "$work/tmp" | grep -F "fifo-$$.mp4.")
        [ -z "$left" ] || fail "--mp4 to a FIFO with TMPDIR='$tmp' left $left"
    done
else
    echo "ffmpeg is not installed: the MP4 checks are skipped"
fi

# --- progress: on a terminal, one line rewritten in place; elsewhere nothing ---
# Long enough that the time left is shown on the way, however fast the machine.
if command -v script >/dev/null; then
    (cd "$build" && script -qec "'$tool' --seconds 60 --fps 20 >'$work/pg.txt'" /dev/null \
        </dev/null >"$work/pg.tty" 2>&1) || fail "the run on a terminal failed"
    tr '\r' '\n' <"$work/pg.tty" | sed 's/\x1b\[K$//' >"$work/pg.lines"
    grep -Eq '^song 0:[0-5][0-9] of 1:00, [0-9]+ %, about [0-9]+:[0-9]{2} left$' "$work/pg.lines" ||
        fail "no progress line with the time left: $(tail -3 "$work/pg.lines")"
    grep -q '^song 1:00 of 1:00, 100 %, done$' "$work/pg.lines" ||
        fail "the progress did not end at 100 %: $(tail -3 "$work/pg.lines")"
    grep -q 'song [0-9]' "$work/pg.txt" && fail "the progress reached the report"
    grep -q '^capture: 1200 frames at 20 fps' "$work/pg.txt" || fail "the report changed under a terminal"
else
    echo "script is not installed: the progress line is not checked"
fi
grep -aq $'\r' "$work/a.err" && fail "progress was written to standard error that is a file"

# --- --song-table: the song's one pass, tick by tick, and the sound of that pass ---
run t --fps 1 --song-table "$work/t.pos" --wav "$work/t.wav" || fail "--song-table run: $(cat "$work/t.err")"
python3 "$2/tests/song_table_check.py" "$work/t.pos" "$work/t.wav" "$build/kt_ba.xm" \
    >"$work/t.check" 2>&1 || fail "--song-table: $(cat "$work/t.check")"

# --- the report ---
grep -q '^scene 0 (intro curtain) begins at 0.000 s, order 0 row 0: ' "$work/a.txt" ||
    fail "the report does not begin the timeline with scene 0"
grep -Eq '^real-time factor [0-9.]+: ' "$work/a.txt" || fail "no real-time factor"
grep -Eq '^end-to-end real-time factor [0-9.]+: 20.000 s of demo in [0-9.]+ s, start-up and outputs included$' \
    "$work/a.txt" || fail "no end-to-end real-time factor: $(grep end-to-end "$work/a.txt")"
grep -q '^\[' "$work/a.txt" && fail "the loaders' lines reached the report"
# The start-up's breakdown: the pack, the song, each load row by name, the display.
for step in "pack open" "song load" intro "end part" rubber "picture viewer" "TV box" "display open"; do
    grep -Eq "^start-up step $step: [0-9.]+ ms" "$work/a.txt" || fail "no start-up step $step in the report"
done
grep -Eq '^start-up to the first frame: [0-9.]+ ms \(start-up [0-9.]+ ms, first pass [0-9.]+ ms\)$' \
    "$work/a.txt" || fail "no start-up to the first frame in the report"

# --- mistakes: a message and a failure status ---
expect_failure() {
    local status=$1 message=$2
    shift 2
    (cd "$build" && "$tool" "$@" >"$work/out.txt" 2>"$work/err.txt")
    local got=$?
    [ "$got" = "$status" ] || fail "$* ended with status $got, not $status"
    grep -qF -- "$message" "$work/err.txt" || fail "$*: no '$message' in: $(cat "$work/err.txt")"
}
expect_failure 2 "unrecognized option '--frobnicate'" --frobnicate
expect_failure 2 "Try 'vellumine-capture --help'" --frobnicate
expect_failure 2 "option '--seconds' requires an argument" --seconds
expect_failure 2 "extra operand 'x'" --seconds 1 x
# Numbers are decimal, within the limits --help states.
expect_failure 2 "--seconds takes a number of seconds, more than 0 and at most 86400" --seconds 0x10
expect_failure 2 "--seconds takes a number" --seconds 1e2
expect_failure 2 "--seconds takes a number" --seconds 86401
expect_failure 2 "--seconds takes a number" --seconds=-1
expect_failure 2 "--fps takes a whole number from 1 to 1000" --seconds 1 --fps 1001
expect_failure 2 "--frames-at: bad time 0x1" --frames-at 0x1
expect_failure 2 "give --seconds S or --until-end" --fps 30
expect_failure 2 "--fps takes a whole number" --fps 0 --seconds 1
expect_failure 2 "--keys: unknown key enter" --seconds 1 --keys 1:enter
expect_failure 2 "--keys: bad item 1" --seconds 1 --keys 1
expect_failure 2 "--frames-at: bad time x" --frames-at 1,x
expect_failure 2 "--video-height takes an even number of lines from 240 to 4320" --seconds 1 --video-height 239
expect_failure 2 "--video-height takes an even" --seconds 1 --video-height 4322
expect_failure 2 "--video-height takes an even" --seconds 1 --video-height 481
expect_failure 2 "--video-height takes an even" --seconds 1 --video-height 720.5
expect_failure 2 "--scaling takes sharp, integer or nearest" --seconds 1 --scaling linear
expect_failure 1 "cannot make" --seconds 1 --png /proc/no/such/dir
expect_failure 1 "no frame at 5.000 s: the run ended at 1.000 s" --seconds 1 --frames-at 0.5,5
expect_failure 1 "the song did not repeat within the run" --seconds 1 --song-table "$work/x.pos"
# GNU style, as the demo reads its own: --opt=value, --help and --version on
# standard output, and a failed write there reported.
run eq --seconds=1 --fps=10 || fail "--seconds=1 --fps=10: $(cat "$work/eq.err")"
grep -q '^capture: 10 frames at 10 fps' "$work/eq.txt" || fail "--seconds=1 --fps=10 was not 10 frames"
for opt in --help -h --version -V; do
    (cd "$build" && "$tool" $opt >"$work/out.txt" 2>"$work/err.txt") || fail "$opt: status $?"
    [ -s "$work/out.txt" ] && [ ! -s "$work/err.txt" ] || fail "$opt did not print on standard output alone"
done
(cd "$build" && "$tool" --help | grep -q 'at most 86400') || fail "--help does not state the limit of --seconds"
[ "$(cd "$build" && "$tool" --version | head -1)" = "vellumine-capture (Vellumine) $(cd "$build" && ./vellumine --version | head -1 | cut -d' ' -f2)" ] ||
    fail "--version: $(cd "$build" && "$tool" --version)"
for args in --help --version "--seconds 1"; do
    (cd "$build" && "$tool" $args >/dev/full 2>"$work/err.txt")
    [ $? = 1 ] && grep -q 'write error on standard output: No space left on device' "$work/err.txt" ||
        fail "$args >/dev/full: $(tail -1 "$work/err.txt")"
done
# Without ffmpeg an MP4 is refused at once, in one line.
(cd "$build" && PATH=/nonexistent "$tool" --seconds 1 --mp4 "$work/x.mp4" >/dev/null 2>"$work/err.txt")
[ $? = 1 ] || fail "--mp4 without ffmpeg did not end with status 1"
[ "$(wc -l <"$work/err.txt")" = 1 ] && grep -q ffmpeg "$work/err.txt" || fail "--mp4 without ffmpeg: $(cat "$work/err.txt")"
[ -e "$work/x.mp4" ] && fail "--mp4 without ffmpeg left a file"
# From another folder the files are found beside the program; --data names
# a folder without them, and the failure says so.
(cd "$work" && "$tool" --seconds 1 >/dev/null 2>"$work/err.txt") ||
    fail "run from another folder: $(cat "$work/err.txt")"
mkdir -p "$work/empty"
(cd "$work" && "$tool" --seconds 1 --data "$work/empty" >/dev/null 2>"$work/err.txt")
[ $? = 1 ] && grep -qF "Cannot find data.dat and kt_ba.xm in $work/empty (given with --data)" \
    "$work/err.txt" || fail "run with --data and no data: $(cat "$work/err.txt")"

# --- the data under a folder path of 300 characters, spaces and letters beyond ASCII ---
long=$(long_folder "$work")
cp "$build/data.dat" "$build/kt_ba.xm" "$long/"
(cd / && "$tool" --seconds 1 --data "$long" >"$work/long.txt" 2>"$work/long.err") ||
    fail "run with a ${#long}-character --data path: $(cat "$work/long.err")"
run short --seconds 1 || fail "1 s run"
[ -n "$(hashes long)" ] && [ "$(hashes long)" = "$(hashes short)" ] ||
    fail "the long --data path gave other frames: $(hashes long) / $(hashes short)"

finish capture
