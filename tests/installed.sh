#!/usr/bin/env bash
# An installed copy, as a person gets it: `cmake --install` into a temporary
# prefix, the tree moved somewhere else and run from an unrelated folder. It
# finds its data, gives the build tree's frames, carries a desktop entry,
# metainfo, icons and man pages that pass their checkers, and
# `vellumine --window` shows frames with no setup dialog. Every wait is
# bounded; leftovers are killed.
# Usage: bash installed.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
out="$build/test-output/installed"
rm -rf "$out"
mkdir -p "$out" "$work/elsewhere"

for tool in desktop-file-validate appstreamcli man identify Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done

# --- install, then move the tree ---------------------------------------------
cmake --install "$build" --prefix "$work/prefix" >"$out/install.log" 2>&1 ||
  { echo "FAIL: cmake --install: $(tail -3 "$out/install.log")"; exit 1; }
# Moved under a folder path of 300 characters, with spaces and letters
# beyond ASCII: the tree works wherever it lies.
tree="$(long_folder "$work")/moved"
mv "$work/prefix" "$tree"
id=$(basename "$(ls "$tree"/share/applications/*.desktop 2>/dev/null | head -1)" .desktop)
expected=(
  bin/vellumine bin/vellumine-capture bin/vellumine-pack bin/vellumine-image
  share/vellumine/data.dat share/vellumine/kt_ba.xm
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/48x48/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png"
  "share/icons/hicolor/256x256/apps/$id.png"
  share/man/man6/vellumine.6.gz share/man/man1/vellumine-capture.1.gz
)
for f in "${expected[@]}"; do [[ -f $tree/$f ]] || fail "not installed: $f"; done
for f in data.dat kt_ba.xm; do
  cmp -s "$build/$f" "$tree/share/vellumine/$f" || fail "the installed $f differs from the build's"
done

# --- run from an unrelated folder ----------------------------------------------
cd "$work/elsewhere" || exit 1
# GNU's --version and --help: the program, the package and its version, the
# copyright and the licence (the package's own, dist/copyright); the usage
# first. No bug address: the project has no place for them yet, and the
# help invents none.
for program in vellumine vellumine-capture vellumine-pack vellumine-image; do
  "$tree/bin/$program" --version >"$work/version.txt" || fail "$program --version failed"
  first="$program (Vellumine)"
  [[ $program == vellumine ]] && first=vellumine
  [[ $(head -1 "$work/version.txt") =~ ^"$first "[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    fail "$program --version begins '$(head -1 "$work/version.txt")'"
  grep -qx 'Copyright (C) 20[0-9][0-9] Vellumine developers' "$work/version.txt" ||
    fail "$program --version has no copyright line"
  license=$(sed -n 's/^License: //p' "$tree/share/doc/vellumine/copyright" | head -1)
  grep -q "^License $license: " "$work/version.txt" ||
    fail "$program --version names no licence $license: $(cat "$work/version.txt")"
  "$tree/bin/$program" --help >"$work/help.txt" || fail "$program --help failed"
  [[ $(head -1 "$work/help.txt") == "Usage: $program "* ]] ||
    fail "$program --help begins '$(head -1 "$work/help.txt")'"
  grep -qiE 'example\.|report bugs' "$work/help.txt" && fail "$program --help names a bug address"
done
"$tree/bin/vellumine" --help >"$work/help.txt" || fail "--help did not end with status 0"
grep -q -- '--window' "$work/help.txt" || fail "--help does not list --window"

# A mistake: two lines on stderr and status 2, with no display to open anyway.
(unset DISPLAY && exec "$tree/bin/vellumine" --frobnicate) >"$work/o.txt" 2>"$work/e.txt"
[[ $? == 2 ]] || fail "an unknown option did not end with status 2"
[[ $(cat "$work/e.txt") == "vellumine: unrecognized option '--frobnicate'
Try 'vellumine --help' for more information." ]] || fail "unknown option said: $(cat "$work/e.txt")"
[[ -s $work/o.txt ]] && fail "an unknown option printed on stdout"

# The same 3 s as the build tree, frame for frame and sample for sample.
same_frames_as_build "$tree/bin/vellumine-capture" "$out/capture.err" \
  "the moved tree's capture" "moved tree"

# Without its data, the failure names where it looked.
mkdir -p "$work/bare/bin"
cp "$tree/bin/vellumine-capture" "$work/bare/bin/"
"$work/bare/bin/vellumine-capture" --seconds 1 >/dev/null 2>"$work/e.txt"
[[ $? == 1 ]] || fail "a capture without data did not end with status 1"
for place in "$work/elsewhere (the working folder)" "$work/bare/bin (beside the program)" \
  "$work/bare/share/vellumine (the program's ../share/vellumine)"; do
  grep -qF "  $place" "$work/e.txt" || fail "the failure does not name $place: $(cat "$work/e.txt")"
done
(unset DISPLAY && SDL_VIDEODRIVER=dummy exec "$tree/bin/vellumine" --window --data "$work/bare") \
  >/dev/null 2>"$work/e.txt"
[[ $? == 1 ]] || fail "vellumine --data with no data did not end with status 1"
grep -qF "Cannot find data.dat and kt_ba.xm in $work/bare (given with --data)" "$work/e.txt" ||
  fail "--data failure said: $(cat "$work/e.txt")"

# --- the files a desktop reads -------------------------------------------------
desktop-file-validate "$tree/share/applications/$id.desktop" >"$work/v.txt" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/v.txt")"
[[ -s $work/v.txt ]] && fail "desktop-file-validate says: $(cat "$work/v.txt")"
# Pedantic: its notes (I:) may stay, not a warning or an error.
appstreamcli validate --pedantic --no-net "$tree/share/metainfo/$id.metainfo.xml" >"$work/v.txt" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/v.txt")"
grep -E '^[EWP]: ' "$work/v.txt" && fail "appstreamcli validate --pedantic: $(cat "$work/v.txt")"
grep -q 'https\?://' "$tree/share/metainfo/$id.metainfo.xml" &&
  fail "the metainfo names an address: $(grep -o 'https\?://[^<]*' "$tree/share/metainfo/$id.metainfo.xml")"
# Every icon the package has: a PNG of its folder's size, with alpha, under
# the desktop entry's Icon name; an SVG where there is one.
[[ $(sed -n 's/^Icon=//p' "$tree/share/applications/$id.desktop") == "$id" ]] ||
  fail "the desktop entry's Icon is not $id"
icons=0
for icon in "$tree"/share/icons/hicolor/*/apps/*; do
  folder=$(basename "$(dirname "$(dirname "$icon")")")
  [[ $(basename "$icon") == "$id".png || $(basename "$icon") == "$id".svg ]] ||
    fail "icon $folder/$(basename "$icon") is not named $id"
  icons=$((icons + 1))
  if [[ $folder == scalable ]]; then
    grep -q '<svg' "$icon" || fail "the scalable icon is no SVG"
    continue
  fi
  size=${folder%x*}
  got=$(identify -format '%m %w %h %A' "$icon" 2>&1)
  [[ $got == "PNG $size $size Blend" || $got == "PNG $size $size True" ]] ||
    fail "icon $folder: $got"
done
((icons >= 3)) || fail "only $icons icons installed"
for page in man6/vellumine.6.gz man1/vellumine-capture.1.gz man1/vellumine-pack.1.gz \
  man1/vellumine-image.1.gz; do
  MANWIDTH=80 man --warnings=w -l "$tree/share/man/$page" >"$work/page.txt" 2>"$work/w.txt" ||
    fail "man -l $page failed"
  [[ -s $work/w.txt ]] && fail "man -l $page warns: $(cat "$work/w.txt")"
  grep -q '^NAME' "$work/page.txt" || fail "man -l $page has no NAME section"
done

# --- vellumine --window from elsewhere: frames, no dialog ----------------------
start_server "$out/xvfb.log"
export SDL_AUDIODRIVER=dummy

"$tree/bin/vellumine" --window --scale 2 --mute >"$out/run.out" 2>"$out/run.err" &
demo=$!
pids+=($demo)
title="Vellumine, Quorb 1999"
win=
dialog=0
deadline=$((SECONDS + 30))
while ((SECONDS < deadline)) && kill -0 $demo 2>/dev/null; do
  [[ -n $(window_id "Vellumine Setup") ]] && dialog=1
  win=$(window_id "$title")
  [[ -n $win ]] && break
  sleep 0.2
done
((dialog)) && fail "the setup dialog showed with --window"
if [[ -z $win ]]; then
  fail "no demo window: $(tail -3 "$out/run.err")"
else
  size=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [[ $size == 640x480 ]] || fail "--scale 2 gave a $size window"
  # Frames: the screen lights up and then changes.
  lit=0
  for i in $(seq 30); do
    import -window root "$out/frame1.png"
    [[ $(brightest "$out/frame1.png") != 0 ]] && { lit=1; break; }
    sleep 0.5
  done
  ((lit)) || fail "the window stayed black"
  changed=0
  for i in $(seq 20); do
    sleep 0.5
    import -window root "$out/frame2.png"
    cmp -s "$out/frame1.png" "$out/frame2.png" || { changed=1; break; }
  done
  ((changed)) || fail "the picture did not change: no frames"
  [[ -n $(window_id "Vellumine Setup") ]] && fail "a setup dialog is on screen"
  xdotool key --window "$win" Escape 2>/dev/null
fi
deadline=$((SECONDS + 15))
while ((SECONDS < deadline)) && kill -0 $demo 2>/dev/null; do
  [[ -n $win ]] && xdotool key --window "$win" Escape 2>/dev/null
  sleep 0.5
done
if kill -0 $demo 2>/dev/null; then
  fail "the demo did not end on Escape"
else
  wait $demo
  status=$?
  [[ $status == 0 ]] || fail "the demo ended with status $status: $(tail -3 "$out/run.err")"
fi
grep -q 'output: silent.*(muted)' "$out/run.err" || fail "--mute opened a sound device: $(grep SND "$out/run.err")"

finish installed
