#!/usr/bin/env bash
# What build-web holds, then the page's test mode against the capture tool.
# build-web must hold the page, the program, the pack, the song, its
# position track and the page's icon, 8 MB at most in all. Headless Chromium,
# headless Firefox and WebKitGTK (on an X server of its own) read
# index.html?simulate=40 from a local server; each
# one's report and last frame must match `vellumine-capture --seconds 40
# --fps 60` run natively: the same scene lines, and at most 1 % of the last
# frame's pixels different.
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

# The native run; its last frame is the one showing the last moment.
(cd "$native" && ./vellumine-capture --seconds $seconds --fps 60 --frames-at $((seconds - 1)).99 \
  --png "$work/native" >"$work/native.txt" 2>"$work/native.err") ||
  fail "vellumine-capture: $(cat "$work/native.err")"
native_png="$work/native/frame_$(printf %06d $((seconds * 60 - 1))).png"
native_hash=$(grep -o 'frames hash [0-9a-f]*' "$work/native.txt")

# The scene lines up to their frame counts; the times each pass took are
# the machine's, not the demo's.
scenes() { grep '^scene ' "$1" | sed 's/, mean .*//'; }

# One browser's page, as it dumped it, against the native run.
compare_page() { # browser name, the page's document, where its results go
  local name=$1 page=$2 keep=$3 report=$work/$1.txt png=$work/$1.png
  python3 "$here/page_result.py" "$page" "$report" "$png" ||
    { fail "$name: the page wrote no report or no frame"; return; }
  mkdir -p "$keep"
  cp "$report" "$keep/simulate-report.txt"
  cp "$png" "$keep/simulate-last-frame.png"
  [[ -n $(scenes "$report") ]] || fail "$name: no scene lines in the page's report"
  if ! diff <(scenes "$work/native.txt") <(scenes "$report") >"$work/scenes.diff"; then
    fail "$name: the scene lines differ (native <, page >):"
    cat "$work/scenes.diff"
  fi
  # The last frame, pixel by pixel.
  local total=$((320 * 240)) differ web_hash
  if [[ -f $native_png ]]; then
    [[ $(identify -format '%w %h' "$png") == "320 240" ]] || fail "$name: the page's frame is not 320x240"
    differ=$(compare -metric AE "$native_png" "$png" null: 2>&1)
    echo "$name: last frame: $differ of $total pixels differ"
    [[ $differ =~ ^[0-9]+$ ]] && ((differ * 100 <= total)) ||
      fail "$name: more than 1 % of the last frame differs ($differ of $total pixels)"
  else
    fail "no native last frame to compare"
  fi
  web_hash=$(grep -o 'frames hash [0-9a-f]*' "$report")
  if [[ -n $web_hash && $native_hash == "$web_hash" ]]; then
    echo "$name: every frame is the same as the native run's ($web_hash)"
  else
    echo "$name: frames differ from the native run's somewhere: $native_hash, page $web_hash"
  fi
  grep '^real-time factor' "$report" | sed "s/^/$name: /"
}

timeout 300 "${chromium[@]}" --dump-dom "$url" >"$work/chromium.html" 2>"$work/chromium.log" ||
  fail "chromium --dump-dom $url: $(grep -v dbus "$work/chromium.log" | tail -5)"
compare_page Chromium "$work/chromium.html" "$out"

timeout 300 python3 "$here/dump_page.py" "$url" "$work/firefox.html" firefox "$work/firefox-profile" \
  "${firefox[@]}" || fail "Firefox did not give the page's document"
compare_page Firefox "$work/firefox.html" "$out/firefox"

start_x
timeout 300 "$system_python" "$here/dump_page.py" "$url" "$work/webkit.html" webkit ||
  fail "WebKit did not give the page's document"
compare_page WebKit "$work/webkit.html" "$out/webkit"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "simulate: the page's $seconds s match the capture tool's, in Chromium, Firefox and WebKit"
