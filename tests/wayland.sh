#!/usr/bin/env bash
# The real binary on Wayland: weston with its X11 backend and the pixman
# renderer, inside an X server of the test's own, and the demo told
# SDL_VIDEODRIVER=wayland with no X display to fall back on. Wayland windows
# are not X windows: what the program shows is read from screenshots of
# weston's output (its X window), and keys and clicks reach it through that
# window, which weston hands to the focused surface. The setup dialog shows,
# with its title whole on libdecor's frame, and Return plays in a window; the
# whole output in fullscreen; Escape and interrupts end with status 0; with
# another client focused the demo draws nothing and costs next to nothing,
# and draws again once it has the focus back; on an output at twice the
# density, the window's pixels are the output's. Every wait is bounded;
# leftovers are killed.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
demo="$build/vellumine"
out="$build/test-output/wayland"
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
note() { echo "-- $*"; }

for tool in Xvfb weston weston-flower xdotool xwininfo import convert compare python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
[[ -x $demo ]] || { echo "FAIL: no $demo"; exit 1; }
export SDL_AUDIODRIVER=dummy
title="Vellumine, Quorb 1999"
check() { python3 "$src/tests/wayland_check.py" "$@"; }

# No idle fade, screen lock or panel, and a background of pure green, which
# no window of ours draws: the checks find a window's edge by it.
printf '%s\n' "[core]" "idle-time=0" "[shell]" "panel-position=none" "locking=false" \
  "background-color=0xff00ff00" >"$work/weston.ini"

# Weston on an X server of its own: output $2 x $3 window pixels at scale $4,
# logs named $1. Sets WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and $output (the
# weston X window) and $output_size (its size in pixels).
start_weston() {
  local name=$1 width=$2 height=$3 scale=$4 deadline
  start_server "$out/xvfb-$name.log"
  export XDG_RUNTIME_DIR="$work/runtime-$name"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  export WAYLAND_DISPLAY="vellumine-test-$$-$name"
  weston --backend=x11-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" \
    --width="$width" --height="$height" --scale="$scale" --config="$work/weston.ini" \
    --log="$out/weston-$name.log" >/dev/null 2>&1 &
  pids+=($!)
  output_size="$((width * scale))x$((height * scale))"
  output=$(wait_window "Weston Compositor - screen0" 30) || {
    echo "FAIL: weston did not open its output: $(tail -3 "$out/weston-$name.log")"
    exit 1
  }
  # The shell is up once the background shows.
  deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && output_shot "$work/empty.png" &&
      [[ $(convert "$work/empty.png" -format "%[pixel:p{$((width * scale - 8)),$((height * scale - 8))}]" \
        info:) == *"0,255,0"* ]] && break
    sleep 0.2
  done
  ((SECONDS < deadline)) || { echo "FAIL: weston's shell did not start"; exit 1; }
  # The pointer off weston's output: no cursor over the pictures checked.
  # With no window manager the keyboard would follow the pointer off weston's
  # window too, and weston would show every window inactive: the focus is
  # given to its window outright.
  xdotool mousemove --sync 1020 760 2>/dev/null
  xdotool windowfocus --sync "$output" 2>/dev/null
  note "weston $name: ${output_size} output pixels at scale $scale, on $DISPLAY, socket $WAYLAND_DISPLAY"
}
output_shot() { shot -window "$output" "$1" 2>/dev/null; }
# The shot $1 as raw RGB bytes beside it, for the checks; prints that file.
raw() { convert "$1" -depth 8 rgb:"${1%.png}.rgb" && echo "${1%.png}.rgb"; }
key() { xdotool key --window "$output" "$1" 2>/dev/null; sleep 0.3; }

# Starts the demo on Wayland with the arguments after $1 (its logs' name);
# its process in $pid.
start_demo() {
  local name=$1
  shift
  (cd "$build" && unset DISPLAY && exec env --default-signal SDL_VIDEODRIVER=wayland "$demo" "$@") \
    >"$out/$name.out" 2>"$out/$name.err" &
  pid=$!
  pids+=($pid)
}
# Waits up to $2 seconds for a shot $1 of the output whose check (the
# arguments after $2) passes; 1 if none did or the demo ended. A scene may
# open dark, so Space skips ahead now and then.
wait_shot() {
  local file=$1 limit=$2 i=0 deadline
  shift 2
  deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    output_shot "$file" && check "$(raw "$file")" "$output_size" "$@" >"$work/check.txt" &&
      { cat "$work/check.txt"; return 0; }
    ((++i % 8 == 0)) && [[ $* != *title* && $* != *dialog* ]] && key space
    sleep 0.3
  done
  cat "$work/check.txt" 2>/dev/null
  return 1
}
# Two shots half a second apart differ: the demo is drawing.
drawing() {
  output_shot "$out/$1-a.png"
  sleep 0.5
  output_shot "$out/$1-b.png"
  [[ $(compare -metric AE "$out/$1-a.png" "$out/$1-b.png" null: 2>&1) != 0 ]]
}
# Escape to the demo; status 0 within 10 s is required.
escape_ends() {
  key Escape
  wait_exit "$pid" 10
  note "$1: Escape, status $status"
  [[ $status == 0 ]] || fail "$1: Escape ended with status $status, not 0: $(tail -3 "$out/$1.err")"
}

start_weston desktop 640 480 1

# --- The setup dialog, then a window -----------------------------------------
start_demo dialog
convert "$src/tests/data/setup_dialog.png" -depth 8 rgb:"$work/face.rgb"
if wait_shot "$out/dialog.png" 20 1 dialog "$work/face.rgb" 284 303; then
  check "$(raw "$out/dialog.png")" "$output_size" 1 title || fail "the dialog's title is cut"
  # Weston may not have handed the new window the keyboard yet: a click on
  # its title bar does, and presses nothing.
  read -r left top _ bottom < <(check "$(raw "$out/dialog.png")" "$output_size" 1 bar)
  xdotool mousemove --window "$output" $((left + 8)) $(((top + bottom) / 2)) click 1 2>/dev/null
  xdotool mousemove --sync 1020 760 2>/dev/null
  key Return
  # The dialog goes, the demo's window comes and plays.
  if wait_shot "$out/window.png" 20 1 window 320 240 && drawing window; then
    note "Return: the demo plays in a window"
  else
    fail "no playing demo window after Return: $(tail -3 "$out/dialog.err")"
  fi
  escape_ends dialog
else
  fail "no setup dialog, its face whole in the middle of its window: $(tail -3 "$out/dialog.err")"
  wait_exit "$pid" 1
fi

# --- Fullscreen --------------------------------------------------------------
start_demo fullscreen --fullscreen
if wait_shot "$out/fullscreen.png" 20 1 fullscreen 320 240 && drawing fullscreen; then
  escape_ends fullscreen
else
  fail "fullscreen: the picture did not span the output: $(tail -3 "$out/fullscreen.err")"
  wait_exit "$pid" 1
fi

# --- Interrupts --------------------------------------------------------------
# SIGINT and SIGTERM end the playing demo as Escape does: status 0 within
# half a second (timed to a tenth of a second).
for sig in INT TERM; do
  start_demo "interrupt-$sig" --window
  if wait_shot "$out/interrupt-$sig.png" 20 1 window 320 240; then
    t0=$(date +%s%N)
    kill -s "$sig" "$pid"
    wait_exit "$pid" 10
    ms=$((($(date +%s%N) - t0) / 1000000))
    note "SIG$sig: status $status after $ms ms"
    [[ $status == 0 ]] || fail "SIG$sig ended with status $status, not 0"
    ((ms <= 500)) || fail "SIG$sig took $ms ms to end the demo, over 500"
  else
    fail "SIG$sig: no demo window: $(tail -3 "$out/interrupt-$sig.err")"
    wait_exit "$pid" 1
  fi
done

# --- Another client holds the focus -------------------------------------------
# weston gives the focus to the window it maps last: the demo, in the
# background, draws nothing and spends at most 5 % of a core; once the other
# client is gone the focus comes back to it and it draws again.
start_demo pacing --window
if wait_shot "$out/pacing.png" 20 1 window 320 240; then
  note "with the focus: $(cpu_percent "$pid" 3) % of a core"
  weston-flower >"$out/flower.log" 2>&1 &
  holder=$!
  pids+=($holder)
  sleep 1.5
  output_shot "$out/pacing-inactive-a.png"
  used=$(cpu_percent "$pid" 5)
  output_shot "$out/pacing-inactive-b.png"
  note "another client focused: $used % of a core over 5 s (at most 5)"
  at_most "$used" 5 || fail "$used % of a core while another client has the focus"
  [[ $(compare -metric AE "$out/pacing-inactive-a.png" "$out/pacing-inactive-b.png" null: 2>&1) == 0 ]] ||
    fail "the demo drew while another client had the focus"
  kill "$holder"
  wait "$holder" 2>/dev/null
  sleep 0.5
  drawing pacing-active || fail "nothing was drawn once the focus came back"
  escape_ends pacing
else
  fail "pacing: no demo window: $(tail -3 "$out/pacing.err")"
  wait_exit "$pid" 1
fi

# --- Twice the density --------------------------------------------------------
# On a scale-2 output the window's pixels are the output's: --scale 1 is a
# 640x480 picture of output pixels, each of the frame's pixels a 2x2 block of
# one colour. Drawn at 320x240 and enlarged by weston, the blocks would be
# blended at their edges: the same check on a run with SDL's high-density
# support turned off must fail, or it tells nothing.
start_weston hidpi 480 360 2
start_demo hidpi --window --scale 1
if wait_shot "$out/hidpi.png" 20 2 window 320 240; then
  escape_ends hidpi
else
  fail "scale 2: the window's picture is not the output's own pixels: $(tail -3 "$out/hidpi.err")"
  wait_exit "$pid" 1
fi
SDL_VIDEO_HIGHDPI_DISABLED=1 start_demo lowdpi --window --scale 1
sleep 3
if wait_shot "$out/lowdpi.png" 3 2 window 320 240; then
  fail "the density check passed on a picture weston enlarged: it cannot tell"
fi
escape_ends lowdpi

if ((fails)); then
  echo "$fails check(s) failed; screenshots and logs in $out"
  exit 1
fi
echo "wayland: all checks passed (screenshots in $out)"
