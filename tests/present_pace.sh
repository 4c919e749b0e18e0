#!/usr/bin/env bash
# A new picture every refresh, on three displays of the test's own, each
# measured from the demo's present log (VELLUMINE_PRESENT_LOG) with the
# intervals and the step between passes printed:
# - Xvfb, which reports no refresh and has no vertical blank: 60 presents a
#   second within 1 %, no pass's step more than 50 % off the mean, and each
#   picture shown within 2 ms of when its pass was told it was due (median);
# - Xorg's dummy driver with a 144 Hz mode and no vertical blank, so the
#   pace comes from the reported rate: 144 a second within 1 %;
# - sway's headless output at 144 Hz under SDL's wayland driver, where a
#   vsync'd present waits for the compositor's frame: within 3 % of a bare
#   vsync'd SDL loop run on the same output just before and just after.
# Each run lasts PRESENT_SECONDS (10 unless set; 30 for the long measure).
# Every server is ended by its process id, whatever the outcome.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
demo="$build/vellumine"
bare="$build/bench/bare_present_loop"
out="$build/test-output/present_pace"
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
note() { echo "-- $*"; }

for tool in Xvfb Xorg sway setpriv python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
[[ -x $demo && -x $bare ]] || { echo "FAIL: no $demo or $bare"; exit 1; }
[[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]] ||
  { echo "FAIL: xserver-xorg-video-dummy is missing (scripts/install-deps)"; exit 1; }
seconds=${PRESENT_SECONDS:-10}
export SDL_AUDIODRIVER=dummy
check() { python3 "$src/tests/present_check.py" "$@"; }

# Runs the demo for $seconds with its presents logged to $out/$1.log and the
# arguments after $1; then SIGTERM, which must end it with status 0.
run_demo_logged() {
  local name=$1 pid
  shift
  (cd "$build" && VELLUMINE_PRESENT_LOG="$out/$name.log" exec "$demo" --mute "$@") \
    >"$out/$name.out" 2>"$out/$name.err" &
  pid=$!
  pids+=($pid)
  sleep $((seconds + 1))
  kill -TERM $pid 2>/dev/null
  wait_exit $pid 10
  [[ $status == 0 ]] || fail "$name: the demo ended with status $status: $(tail -3 "$out/$name.err")"
  head -1 "$out/$name.log" 2>/dev/null
}

# --- Xvfb ---------------------------------------------------------------------
start_server "$out/xvfb.log"
xvfb=${pids[-1]}
note "Xvfb on $DISPLAY"
run_demo_logged xvfb --window
check xvfb "$out/xvfb.log" --rate 60 --within 1 --max-step-off 0.5 --due-within 2 ||
  fail "xvfb: not a present every 60th of a second"
# Each server goes before the next is measured: none takes time from another.
end_server() { kill "$1" 2>/dev/null; wait_exit "$1" 10; }
end_server "$xvfb"

# --- Xorg's dummy driver at 144 Hz ---------------------------------------------
if start_dummy_xorg "$out/xorg.log" 1280 1024 1688 1066 144; then
  note "Xorg's dummy driver at 144 Hz on $DISPLAY"
  run_demo_logged dummy --window
  check dummy "$out/dummy.log" --rate 144 --within 1 --due-within 2 ||
    fail "dummy: not a present every 144th of a second"
  end_server "$xorg"
else
  fail "no Xorg with the dummy driver"
fi

# --- sway's headless output at 144 Hz ------------------------------------------
# sway will not run as root: it runs as nobody, in a runtime folder of its own
# that this test (root or not) can still reach.
runtime="$work/sway-run"
mkdir -m 0700 "$runtime"
chmod 0711 "$work"
[[ $(id -u) == 0 ]] && chown nobody "$runtime"
# Floating windows keep the sizes asked for: both loops draw the same pixels.
printf '%s\n' 'output HEADLESS-1 mode --custom 1280x1024@144Hz' \
  'for_window [title=".*"] floating enable' 'default_border none' >"$work/sway.conf"
as_sway=()
[[ $(id -u) == 0 ]] && as_sway=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${as_sway[@]}" sway -c "$work/sway.conf" \
  >"$out/compositor.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 20))
socket=
while ((SECONDS < deadline)) && [[ -z $socket ]]; do
  socket=$(cd "$runtime" && ls wayland-? 2>/dev/null | head -1)
  sleep 0.1
done
if [[ -n $socket ]]; then
  note "sway headless at 144 Hz, socket $socket"
  export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland
  unset DISPLAY
  bare_loop() {
    "$bare" --vsync --size 320x240 --seconds "$seconds" --log "$out/$1.log" >"$out/$1.out" 2>&1 ||
      fail "$1: the bare loop failed: $(cat "$out/$1.out")"
    cat "$out/$1.out"
  }
  bare_loop bare-before
  run_demo_logged sway --window --scale 1
  bare_loop bare-after
  check bare-before "$out/bare-before.log"
  check bare-after "$out/bare-after.log"
  check sway "$out/sway.log" --like "$out/bare-before.log,$out/bare-after.log" --within 3 ||
    fail "sway: the demo does not present as often as a bare vsync'd loop"
  unset XDG_RUNTIME_DIR WAYLAND_DISPLAY SDL_VIDEODRIVER
else
  fail "sway did not start: $(tail -3 "$out/compositor.log")"
fi

finish present_pace
