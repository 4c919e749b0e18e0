#!/usr/bin/env bash
# The page in headless Chromium, headless Firefox and WebKitGTK (on an X
# server of its own) as a person uses it (tests/web/page.py; Chromium and
# WebKit through their WebDriver servers and python3-selenium): the dialog, Run
# (fullscreen and Return in Chromium, a real click in Firefox and WebKit) with
# the sound starting, Space, Escape, Quit, the still frame at each scaling
# with its blocks measured, and 20 s in real time with the sound, whose
# figures it prints, and the song's repeat at its end. The dialog in the page's canvas must be the desktop's,
# pixel for pixel (the reference picture of its unit test), and the page's
# icon must be the one the browser asks for. Each browser runs with a
# profile of its own and is ended by its process id whatever the outcome.
# Screenshots and figures go into NATIVE_BUILD/test-output/web/ (Chromium's)
# and its firefox/ and webkit/ folders.
# Usage: page.sh WEB_BUILD NATIVE_BUILD
set -uo pipefail
here=$(dirname "$0")
source "$here/serve.sh"
serve_web "$web"
status=0
# Every browser plays its sound into a private PulseAudio's null sink, on a
# private X server: without a device, Firefox's audio context never starts.
start_x
sound_home browsers "$DISPLAY"
start_pulseaudio browsers || exit 1
dialog_same() { # the browser, its dialog's picture
  [[ -f $2 ]] || return
  local differ
  differ=$(compare -metric AE "$here/../data/setup_dialog.png" "$2" null: 2>&1)
  if [[ $differ == 0 ]]; then
    echo "$1: the dialog in the page is the desktop's, pixel for pixel"
  else
    echo "FAIL: $1: the dialog in the page differs from the desktop's in $differ pixels"
    status=1
  fi
}

echo "--- Chromium"
in_home browsers "$system_python" "$here/page.py" "http://127.0.0.1:$port/index.html" "$out" 20 chromium \
  "${chromium[@]}" --autoplay-policy=no-user-gesture-required || status=1
dialog_same Chromium "$out/dialog-canvas.png"

echo "--- Firefox"
in_home browsers "$python" "$here/page.py" "http://127.0.0.1:$port/index.html" "$out/firefox" 20 firefox \
  "$work/firefox-profile" "${firefox[@]}" || status=1
dialog_same Firefox "$out/firefox/dialog-canvas.png"

echo "--- WebKit"
in_home browsers "$system_python" "$here/page.py" "http://127.0.0.1:$port/index.html" "$out/webkit" 20 webkit ||
  status=1
dialog_same WebKit "$out/webkit/dialog-canvas.png"

# The page names its icon, so the browsers fetch it and ask for no
# /favicon.ico, which the server would answer with a 404.
if grep -q 'GET /favicon\.ico' "$work/server.log"; then
  echo "FAIL: a browser asked for /favicon.ico"
  status=1
elif grep -q 'GET /vellumine\.png HTTP/[0-9.]*" 200' "$work/server.log"; then
  echo "the page's icon was fetched, and no /favicon.ico asked for"
else
  echo "FAIL: the browsers never fetched the page's icon"
  status=1
fi
exit $status
