#!/usr/bin/env bash
# The demo against a desktop that misbehaves, each case on an X server of its
# own: storms of F11 presses (with and without a window manager) must end in
# the state the last press asks for; a window covering the screen follows the
# screen to a new mode; an interrupt ends the demo within 2 s even when the X
# server is frozen; and a small stack limit (ulimit -s 32) does not crash it.
# Ends with the table of what each did.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
demo="$build/vellumine"
out="$build/test-output/desktop_traps"
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
note() { echo "-- $*"; }

for tool in Xvfb Xorg xdotool xwininfo xrandr openbox; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
[[ -x $demo ]] || { echo "FAIL: no $demo"; exit 1; }
title="Vellumine, Quorb 1999"
rows=()
row() { rows+=("$(printf -- '-- %-40s %-10s %s' "$@")"); }

window_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'
}
# Waits up to $3 s for window $1 to be $2 (WxH) and to stay so for a second;
# the sizes it went through in $seen.
settles_at() {
  local deadline=$((SECONDS + $3)) since= now
  seen=
  while ((SECONDS < deadline)); do
    now=$(window_geometry "$1")
    [[ $seen == *" $now" ]] || seen+=" $now"
    if [[ $now == "$2" ]]; then
      [[ -z $since ]] && since=$(date +%s%N)
      (($(date +%s%N) - since > 1000000000)) && return 0
    else
      since=
    fi
    sleep 0.1
  done
  return 1
}
# Starts the demo in a window, muted, on $DISPLAY; its pid in $started, its
# window in $win. Extra arguments go to the demo.
begin() {
  local log=$1
  shift
  (cd "$build" && exec "$demo" --mute "$@") >"$log.out" 2>"$log.err" &
  started=$!
  pids+=($started)
  win=$(wait_window "$title" 30) || { fail "$log: no demo window: $(tail -2 "$log.err")"; return 1; }
  sleep 1
  xdotool windowfocus "$win" 2>/dev/null
  return 0
}
end() {
  [[ -n ${win:-} ]] && press_until_exit "$win" Escape "$started" 10
  wait_exit "$started" 5
}

# --- F11 storms: N presses 5 to 9 ms apart end where the last one asks.
# Typed through XTEST, as a keyboard's are, into the focused window: events
# sent to a window carry no time, and SDL takes a release and a press of the
# same key at the same time for the key held down.
storm() { # window, presses
  local i chain=()
  for i in $(seq "$2"); do chain+=(key F11 sleep "0.00$((5 + RANDOM % 5))"); done
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool "${chain[@]}" 2>/dev/null
}
storm_case() { # wm: none or openbox
  local wm=$1 wm_pid= size n want got
  start_server "$out/xvfb-storm-$wm.log"
  if [[ $wm == openbox ]]; then
    openbox --sm-disable >"$out/openbox.log" 2>&1 &
    wm_pid=$!
    pids+=($wm_pid)
    sleep 1
  fi
  begin "$out/storm-$wm" --window || return
  size=$(window_geometry "$win")
  for n in 100 101 4 3; do
    # Each storm starts from the window's own size.
    storm "$win" "$n"
    if ((n % 2)); then want=1024x768; else want=$size; fi
    if settles_at "$win" "$want" 10; then
      row "$n F11 presses, window manager: $wm" ok "ends at $want"
    else
      got=$(window_geometry "$win")
      row "$n F11 presses, window manager: $wm" FAIL "ends at $got, not $want"
      fail "$wm: $n F11 presses 5 to 9 ms apart left the window at $got, not $want (it went through$seen)"
    fi
    # Back to the window's own size for the next storm.
    if ((n % 2)); then
      press "$win" F11
      settles_at "$win" "$size" 10 || fail "$wm: one F11 did not bring the window back to $size"
    fi
  done
  kill -0 "$started" 2>/dev/null || fail "$wm: the demo ended during the storms"
  end
  [[ $status == 0 ]] || fail "$wm: the demo ended with status $status after the storms"
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
}
storm_case none
storm_case openbox

# --- A mode change: an Xorg server with the dummy driver (Xvfb keeps one mode).
mode_case() {
  local conf=$work/xorg.conf want got
  printf '%s\n' 'Section "Device"' '  Identifier "dummy"' '  Driver "dummy"' '  VideoRam 65536' \
    'EndSection' 'Section "Monitor"' '  Identifier "monitor"' '  HorizSync 5.0-1000.0' \
    '  VertRefresh 5.0-200.0' 'EndSection' 'Section "Screen"' '  Identifier "screen"' \
    '  Device "dummy"' '  Monitor "monitor"' '  DefaultDepth 24' '  SubSection "Display"' \
    '    Depth 24' '    Modes "1024x768" "640x480"' '    Virtual 1024 768' '  EndSubSection' \
    'EndSection' >"$conf"
  rm -f "$work/display"
  Xorg -displayfd 3 -config "$conf" -noreset -nolisten tcp -logfile "$out/xorg.log" 3>"$work/display" \
    >/dev/null 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)) && [[ ! -s $work/display ]]; do sleep 0.1; done
  [[ -s $work/display ]] || { fail "the Xorg dummy server did not start: $(tail -3 "$out/xorg.log")"; return; }
  export DISPLAY=":$(head -1 "$work/display")"
  xrandr -s 1024x768 2>/dev/null
  begin "$out/mode" --window || return
  press "$win" F11
  settles_at "$win" 1024x768 10 || fail "mode: F11 did not cover the 1024x768 screen"
  xrandr -s 640x480 || fail "mode: xrandr could not set 640x480"
  want=640x480
  if settles_at "$win" "$want" 10; then
    row "fullscreen, screen 1024x768 to 640x480" ok "the window follows, $want"
  else
    got=$(window_geometry "$win")
    row "fullscreen, screen 1024x768 to 640x480" FAIL "the window stays $got"
    fail "mode: the fullscreen window is $got after the screen went to $want"
  fi
  xrandr -s 1024x768
  settles_at "$win" 1024x768 10 || fail "mode: the window did not follow the screen back to 1024x768"
  end
  [[ $status == 0 ]] || fail "mode: the demo ended with status $status"
}
mode_case

# --- Interrupts while the X server is frozen: the first one ends the demo
# within 2 s, with the status the signal gives.
frozen_case() {
  local sig=$1 want=$2 xpid t0 ms
  start_server "$out/xvfb-frozen-$sig.log"
  xpid=${pids[-1]}
  begin "$out/frozen-$sig" --window || return
  kill -STOP "$xpid"
  sleep 0.5 # the demo's next call to the server blocks
  t0=$(date +%s%N)
  kill -"$sig" "$started"
  wait_exit "$started" 5
  ms=$((($(date +%s%N) - t0) / 1000000))
  kill -CONT "$xpid"
  if [[ $status == "$want" ]] && ((ms < 2000)); then
    row "SIG$sig, X server stopped" ok "status $status in $ms ms"
  else
    row "SIG$sig, X server stopped" FAIL "status $status in $ms ms"
    fail "SIG$sig with the X server stopped: status $status after $ms ms, not $want within 2 s"
  fi
}
frozen_case INT 130
frozen_case TERM 143

# --- A stack limit of 32 KiB: the demo plays, and Escape ends it with 0.
stack_case() {
  start_server "$out/xvfb-stack.log"
  (ulimit -s 32 && cd "$build" && exec "$demo" --mute --window) >"$out/stack.out" 2>"$out/stack.err" &
  started=$!
  pids+=($started)
  if win=$(wait_window "$title" 30); then
    sleep 3
    kill -0 "$started" 2>/dev/null || fail "ulimit -s 32: the demo died: $(tail -2 "$out/stack.err")"
    end
  else
    wait_exit "$started" 1
  fi
  if [[ $status == 0 ]]; then
    row "ulimit -s 32" ok "plays; Escape ends it with 0"
  else
    row "ulimit -s 32" FAIL "status $status"
    fail "ulimit -s 32: status $status, not 0: $(tail -2 "$out/stack.err")"
  fi
}
stack_case

printf '%s\n' "${rows[@]}"
finish desktop_traps
