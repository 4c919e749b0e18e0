#!/usr/bin/env bash
# What build-web holds, then the page's test mode against the capture tool.
# build-web must hold the page, the program, the pack, the song, its
# position track and the page's icon, 8 MB at most in all. Headless Chromium reads
# index.html?simulate=40 from a local server; its report and its last frame
# must match `vellumine-capture --seconds 40 --fps 60` run natively: the same
# scene lines, and at most 1 % of the last frame's pixels different.
# Usage: simulate.sh WEB_BUILD NATIVE_BUILD
set -uo pipefail
here=$(dirname "$0")
source "$here/serve.sh"
mkdir -p "$out"
seconds=40
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

files=(
  index.html vellumine.js vellumine.wasm data.dat kt_ba.webm kt_ba.pos vellumine.png
)
bytes=0
for f in "${files[@]}"; do
  if [[ -s $web/$f ]]; then bytes=$((bytes + $(stat -c %s "$web/$f"))); else fail "no $f in $web"; fi
done
echo "build-web: ${files[*]}: $bytes bytes"
((bytes <= 8 * 1024 * 1024)) || fail "the page's files take $bytes bytes, over 8 MB"

serve_web "$web"
url="http://127.0.0.1:$port/index.html?simulate=$seconds"
timeout 300 "${chromium[@]}" --dump-dom "$url" >"$work/page.html" 2>"$work/chromium.log" ||
  fail "chromium --dump-dom $url: $(grep -v dbus "$work/chromium.log" | tail -5)"
python3 "$here/page_result.py" "$work/page.html" "$work/web.txt" "$work/web.png" ||
  fail "the page wrote no report or no frame"

# The native run; its last frame is the one showing the last moment.
(cd "$native" && ./vellumine-capture --seconds $seconds --fps 60 --frames-at $((seconds - 1)).99 \
  --png "$work/native" >"$work/native.txt" 2>"$work/native.err") ||
  fail "vellumine-capture: $(cat "$work/native.err")"
cp "$work/web.txt" "$out/simulate-report.txt"
cp "$work/web.png" "$out/simulate-last-frame.png" 2>/dev/null

# The scene lines up to their frame counts; the times each pass took are
# the machine's, not the demo's.
scenes() { grep '^scene ' "$1" | sed 's/, mean .*//'; }
[[ -n $(scenes "$work/web.txt") ]] || fail "no scene lines in the page's report"
if ! diff <(scenes "$work/native.txt") <(scenes "$work/web.txt") >"$work/scenes.diff"; then
  fail "the scene lines differ (native <, page >):"
  cat "$work/scenes.diff"
fi

# The last frame, pixel by pixel.
native_png="$work/native/frame_$(printf %06d $((seconds * 60 - 1))).png"
total=$((320 * 240))
if [[ -f $native_png && -f $work/web.png ]]; then
  [[ $(identify -format '%w %h' "$work/web.png") == "320 240" ]] || fail "the page's frame is not 320x240"
  differ=$(compare -metric AE "$native_png" "$work/web.png" null: 2>&1)
  echo "last frame: $differ of $total pixels differ"
  [[ $differ =~ ^[0-9]+$ ]] && ((differ * 100 <= total)) ||
    fail "more than 1 % of the last frame differs ($differ of $total pixels)"
else
  fail "no last frame to compare"
fi
native_hash=$(grep -o 'frames hash [0-9a-f]*' "$work/native.txt")
web_hash=$(grep -o 'frames hash [0-9a-f]*' "$work/web.txt")
if [[ -n $web_hash && $native_hash == "$web_hash" ]]; then
  echo "every frame is the same as the native run's ($web_hash)"
else
  echo "frames differ from the native run's somewhere: $native_hash, page $web_hash"
fi
grep '^real-time factor' "$work/web.txt"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "simulate: the page's $seconds s match the capture tool's"
