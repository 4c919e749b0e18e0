#!/usr/bin/env bash
# The demo under an address-space limit on an X server of the test's own:
# from 256 MiB to 4 GiB, in a window and fullscreen, it either runs (shows
# pictures, then ends with status 0 on SIGTERM) or ends with status 1 and a
# message; never with a signal. Software GL faults inside its own start-up
# under such a limit, so the renderer must be chosen before it can.
set -uo pipefail
build=$(cd "$1" && pwd)
demo="$build/vellumine"
out="$build/test-output/address_limit"
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
note() { echo "-- $*"; }
if grep -q '^VELLUMINE_SANITIZER:.*=address$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "address limit: the sanitizer build cannot run under an address-space limit"
  exit 0
fi
command -v prlimit >/dev/null || { echo "FAIL: prlimit (util-linux) is missing"; exit 1; }
export SDL_AUDIODRIVER=dummy
start_server "$out/xvfb.log" -screen 0 1280x1024x24
note "Xvfb on $DISPLAY"

# $1 MiB, then the demo's arguments.
limited_run() {
  local mib=$1 name="$1-${2#--}" pid deadline shown=0
  shift
  rm -f "$out/$name.log"
  (cd "$build" && VELLUMINE_PRESENT_LOG="$out/$name.log" exec prlimit --as=$((mib << 20)) \
    "$demo" --mute "$@") >"$out/$name.out" 2>"$out/$name.err" &
  pid=$!
  pids+=($pid)
  # Shown: a few pictures presented.
  deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)) && kill -0 $pid 2>/dev/null; do
    (($(grep -vc '^#' "$out/$name.log" 2>/dev/null || echo 0) >= 30)) && { shown=1; break; }
    sleep 0.2
  done
  kill -TERM $pid 2>/dev/null
  wait_exit $pid 10
  local message
  message=$(grep -v '^\[' "$out/$name.err" | head -2 | tr '\n' ' ')
  if ((shown)) && [[ $status == 0 ]]; then
    note "$mib MiB $*: ran, $(head -1 "$out/$name.log")"
  elif [[ $status == 1 && -n $message ]]; then
    note "$mib MiB $*: status 1, \"$message\""
  else
    fail "$mib MiB $*: status $status, shown $shown, message '${message}'"
  fi
}

for mib in 256 448 768 1024 1536 2048 2304 2560 3072 4096; do limited_run $mib --window; done
for mib in 448 1024 2304; do limited_run $mib --fullscreen; done
finish "address limit"
