#!/usr/bin/env bash
# The page in headless Chromium as a person uses it (tests/web/page.py): the
# dialog, fullscreen and Run, Escape, Quit, and 20 s in real time with the
# sound, whose figures it prints. Screenshots and figures go into
# NATIVE_BUILD/test-output/web/.
# Usage: page.sh WEB_BUILD NATIVE_BUILD
set -uo pipefail
web=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
here=$(dirname "$0")
source "$here/serve.sh"
serve_web "$web"
python3 "$here/page.py" "http://127.0.0.1:$port/index.html" "$native/test-output/web" 20 \
  "${chromium[@]}" --autoplay-policy=no-user-gesture-required
