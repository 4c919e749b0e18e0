# Sourced by the browser tests, with their arguments WEB_BUILD NATIVE_BUILD:
# serve_web DIR serves DIR on 127.0.0.1 at a port the system picks, sets
# $port, and stops the server when the test ends. It also gives $web and
# $native, the two builds' full paths; $out, where a test leaves its pictures
# and figures; $work, a scratch folder that goes at the end; $chromium,
# headless Chromium with a profile of its own; $firefox, the Firefox
# command (tests/web/devtools.py gives it its profile and its remote port);
# and start_x, which starts an X server of the test's own for WebKitGTK
# (tests/lib/desktop.sh's start_server) and sets DISPLAY. The browsers' views
# are 900 x 700, where the picture is scaled 2.81 times, not a whole factor.
web=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
out="$native/test-output/web"
work=$(mktemp -d)
server=
pids=()
stop_server() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap stop_server EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../lib/desktop.sh"
start_x() { start_server "$work/xvfb.log" "$@"; }
# WebKitGTK's driver speaks WebDriver through Debian's python3-selenium, which
# only the system's own Python has. The others' Python, by its own path: a
# test's private HOME may hide a per-user Python manager's.
system_python=/usr/bin/python3
python=$(python3 -c 'import sys; print(sys.executable)')
command -v chromium >/dev/null || {
  echo "FAIL: no chromium: scripts/install-deps installs it"
  exit 1
}
chromium=(
  chromium --headless=new --no-sandbox --disable-gpu --user-data-dir="$work/profile"
  --no-first-run --window-size=900,700
)
command -v firefox-esr >/dev/null || {
  echo "FAIL: no firefox-esr: scripts/install-deps installs it"
  exit 1
}
firefox=(firefox-esr)

serve_web() {
  : >"$work/server.log"
  python3 -m http.server 0 --bind 127.0.0.1 --directory "$1" >>"$work/server.log" 2>&1 &
  server=$!
  local deadline=$((SECONDS + 30))
  port=
  while [[ -z $port ]]; do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
    if ((SECONDS > deadline)) || ! kill -0 "$server" 2>/dev/null; then
      echo "FAIL: the web server did not start: $(cat "$work/server.log")"
      exit 1
    fi
    [[ -n $port ]] || sleep 0.1
  done
}
