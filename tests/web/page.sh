#!/usr/bin/env bash
# The page in headless Chromium as a person uses it (tests/web/page.py): the
# dialog, fullscreen and Run, Space, Escape, Quit, and 20 s in real time with
# the sound, whose figures it prints, and the song's repeat at its end. The
# dialog in the page's canvas must be the desktop's, pixel for pixel (the
# reference picture of its unit test), and the page's icon must be the one
# the browser asks for.
# Screenshots and figures go into NATIVE_BUILD/test-output/web/.
# Usage: page.sh WEB_BUILD NATIVE_BUILD
set -uo pipefail
here=$(dirname "$0")
source "$here/serve.sh"
serve_web "$web"
python3 "$here/page.py" "http://127.0.0.1:$port/index.html" "$out" 20 \
  "${chromium[@]}" --autoplay-policy=no-user-gesture-required
status=$?
if [[ -f $out/dialog-canvas.png ]]; then
  differ=$(compare -metric AE "$here/../data/setup_dialog.png" "$out/dialog-canvas.png" null: 2>&1)
  if [[ $differ == 0 ]]; then
    echo "the dialog in the page is the desktop's, pixel for pixel"
  else
    echo "FAIL: the dialog in the page differs from the desktop's in $differ pixels"
    status=1
  fi
fi
# The page names its icon, so the browser fetches it and asks for no
# /favicon.ico, which the server would answer with a 404.
if grep -q 'GET /favicon\.ico' "$work/server.log"; then
  echo "FAIL: the browser asked for /favicon.ico"
  status=1
elif grep -q 'GET /vellumine\.png HTTP/[0-9.]*" 200' "$work/server.log"; then
  echo "the page's icon was fetched, and no /favicon.ico asked for"
else
  echo "FAIL: the browser never fetched the page's icon"
  status=1
fi
exit $status
