#!/usr/bin/env bash
# The browser build's script time per pass, in real time, over several visits
# in headless Chromium (bench/web_passes.py). Run after `make web`.
# Usage: bench/web_passes.sh [VISITS] [SECONDS]   (default 5 visits of 20 s)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
visits=${1:-5} seconds=${2:-20}
# serve.sh takes the two builds as its arguments.
set -- "$root/build-web" "$root/build"
source "$root/tests/web/serve.sh"
[[ -f $web/vellumine.wasm ]] || { echo "no browser build in $web: make web"; exit 1; }
serve_web "$web"
python3 "$root/bench/web_passes.py" "http://127.0.0.1:$port/index.html" "$visits" "$seconds" \
  "${chromium[@]}" --autoplay-policy=no-user-gesture-required
