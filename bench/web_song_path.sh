#!/usr/bin/env bash
# Where the song ends in each engine over SECONDS of real time (default 60),
# played by an audio element from a blob: URL and by Web Audio from a buffer
# decoded once (bench/web_song_path.py), in Chromium, Firefox and WebKitGTK,
# each playing into a private PulseAudio on a private X server. Run after
# `make web`.
# Usage: bench/web_song_path.sh [SECONDS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
set -- "$root/build-web" "$root/build"
source "$root/tests/web/serve.sh"
[[ -f $web/kt_ba.webm ]] || { echo "no browser build in $web: make web"; exit 1; }
mkdir -p "$work/probe"
ln -s "$web/kt_ba.webm" "$work/probe/kt_ba.webm"
cp "$root/bench/web_song_path.html" "$work/probe/index.html"
serve_web "$work/probe"
start_x
sound_home browsers "$DISPLAY"
start_pulseaudio browsers || exit 1
url=http://127.0.0.1:$port/index.html
in_home browsers "$python" "$root/bench/web_song_path.py" "$url" "$seconds" chromium "${chromium[@]}" \
  --autoplay-policy=no-user-gesture-required &
a=$!
in_home browsers "$python" "$root/bench/web_song_path.py" "$url" "$seconds" firefox \
  "$work/firefox-profile" "${firefox[@]}" &
b=$!
in_home browsers "$system_python" "$root/bench/web_song_path.py" "$url" "$seconds" webkit &
c=$!
status=0
for p in $a $b $c; do wait $p || status=1; done
exit $status
