#!/usr/bin/env bash
# The real binary on a virtual X server, driven with xdotool: it opens its
# window (or covers the screen, when the dialog is told fullscreen) and keeps
# presenting, takes p and Space, ends on Escape with status 0; a start-up
# failure shows its message ("Error" box, or standard error with no
# display) and ends with status 1, as does a display that goes away under it;
# a data folder with a long path works. Every wait is bounded; leftovers are
# killed.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
demo="$build/vellumine"
out="$build/test-output/e2e"
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
note() { echo "-- $*"; }

for tool in Xvfb xdotool xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
[[ -x $demo ]] || { echo "FAIL: no $demo"; exit 1; }

start_server "$out/xvfb.log"
export SDL_AUDIODRIVER=dummy
note "X server on $DISPLAY"
usual_display=$DISPLAY

title="Vellumine, Quorb 1999"
# The windows' class: the desktop entry's name.
app_id=$(basename "$(ls "$build"/dist/*.desktop | head -1)" .desktop)

# --- A normal run ---------------------------------------------------------
(cd "$build" && exec "$demo") >"$out/run.out" 2>"$out/run.err" &
demo_pid=$!
pids+=($demo_pid)

# The setup dialog, once it is there, is taken with Run (its default button).
deadline=$((SECONDS + 20))
win=
while ((SECONDS < deadline)) && kill -0 $demo_pid 2>/dev/null; do
  win=$(window_id "$title")
  [[ -n $win ]] && break
  setup=$(window_id "Vellumine Setup")
  if [[ -n $setup ]]; then
    note "setup dialog: Run"
    [[ -s $out/dialog.png ]] || { sleep 0.3; shot -window "$setup" "$out/dialog.png"; }
    press "$setup" Return
  fi
  sleep 0.2
done

if [[ -z $win ]]; then
  fail "the demo window did not open"
  cat "$out/run.err"
else
  xdotool windowfocus "$win" 2>/dev/null
  geometry=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  note "demo window $win, $geometry"
  w=${geometry%x*} h=${geometry#*x}
  # The frame is shown at a whole multiple of 320x240 (or in bars around it).
  ((w >= 320 && h >= 240)) || fail "window $geometry is smaller than the frame"

  sleep 1
  kill -0 $demo_pid 2>/dev/null || fail "the demo died after opening its window"
  shot -window root "$out/running.png" || fail "no screenshot"

  # The first scene may open dark, so look for pictures for up to 10 s.
  wait_lit "$win" "$out/running.png" || fail "the screen stayed all black while scenes run"

  press "$win" p
  sleep 0.5
  shot -window root "$out/paused.png"
  press "$win" p
  press "$win" space
  press "$win" space
  sleep 0.5
  shot -window root "$out/after-space.png"
  kill -0 $demo_pid 2>/dev/null || fail "the demo died on p or Space"
  [[ -n $(window_id "$title") ]] || fail "the window went away on p or Space"

  press "$win" Escape
  wait_exit $demo_pid 10
  [[ $status == 0 ]] || fail "Escape ended with status $status, not 0"
  [[ -z $(window_id "$title") ]] || fail "the window stayed after Escape"
fi

[[ -s $out/dialog.png ]] || fail "no setup dialog before the demo window"

# --- Quit in the setup dialog: status 0, no demo window ---------------------
(cd "$build" && exec "$demo") >"$out/quit.out" 2>"$out/quit.err" &
quit_pid=$!
pids+=($quit_pid)
# A loaded machine may be slow to map the window: wait up to 30 s.
if setup=$(wait_window "Vellumine Setup" 30); then
  sleep 0.3
  press "$setup" Tab # the focus moves from Run to Quit
  press "$setup" Return
  wait_exit $quit_pid 10
  [[ $status == 0 ]] || fail "Quit ended with status $status, not 0"
  [[ -z $(window_id "$title") ]] || fail "a demo window opened after Quit"
else
  wait_exit $quit_pid 1
  fail "no setup dialog for the Quit run (status $status): $(cat "$out/quit.err")"
fi

# --- Fullscreen, chosen in the dialog with the keyboard ---------------------
(cd "$build" && exec "$demo") >"$out/fullscreen.out" 2>"$out/fullscreen.err" &
fs_pid=$!
pids+=($fs_pid)
if setup=$(wait_window "Vellumine Setup" 30); then
  sleep 0.3
  # Tab goes from Run to Quit, then to the checked radio button (GDI); an
  # arrow moves to DirectX and checks it; Return is Run.
  press "$setup" Tab
  press "$setup" Tab
  press "$setup" Up
  shot -window "$setup" "$out/dialog-fullscreen.png"
  press "$setup" Return
  if win=$(wait_window "$title" 30); then
    # The driver may make its window more than once while it sets the mode:
    # wait until the window with the title covers the screen.
    screen=$(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
    deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
      win=$(window_id "$title")
      geometry=$([[ -n $win ]] && xwininfo -id "$win" 2>/dev/null |
        awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
      [[ $geometry == "$screen" ]] && break
      sleep 0.2
    done
    xdotool windowfocus "$win" 2>/dev/null
    note "fullscreen window $win, $geometry on a $screen screen"
    [[ $geometry == "$screen" ]] || fail "the fullscreen window is $geometry, not the screen's $screen"
    wait_lit "$win" "$out/fullscreen.png" || fail "the fullscreen output stayed all black"
    kill -0 $fs_pid 2>/dev/null || fail "the fullscreen demo died after opening"
    press "$win" Escape
    wait_exit $fs_pid 10
    [[ $status == 0 ]] || fail "Escape in fullscreen ended with status $status, not 0"
    [[ -z $(window_id "$title") ]] || fail "the fullscreen window stayed after Escape"
  else
    wait_exit $fs_pid 1
    fail "no fullscreen window after choosing DirectX (status $status): $(cat "$out/fullscreen.err")"
  fi
else
  wait_exit $fs_pid 1
  fail "no setup dialog for the fullscreen run (status $status): $(cat "$out/fullscreen.err")"
fi

# --- A start-up failure, shown in the "Error" box ---------------------------
# On the usual server SDL's own box shows; on one without core fonts (-fp
# built-ins) it cannot, and ours, drawn like the setup dialog, takes its place.
# Either way a key dismisses it and the status is 1.
mkdir -p "$work/empty"
# The demo finds its files beside itself from any folder: a damaged pack where
# it looks first makes the start-up fail.
printf 'not a pack' >"$work/empty/data.dat"
: >"$work/empty/kt_ba.xm"
error_box_case() { # name, the key that dismisses the box
  local name=$1 key=$2 box
  (cd "$work/empty" && exec "$demo") >"$out/$name.out" 2>"$out/$name.err" &
  local fail_pid=$!
  pids+=($fail_pid)
  if box=$(wait_window Error 30); then
    # Mapped is not yet drawn: wait until the box shows more than one colour.
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
      shot -window "$box" "$out/$name.png" 2>/dev/null &&
        [[ $(convert "$out/$name.png" -format '%k' info: 2>/dev/null) -gt 1 ]] && break
      sleep 0.2
    done
    # Our own box is one of the demo's windows, with its class; SDL's has none.
    if xprop -id "$box" WM_CLASS 2>/dev/null | grep -qF "\"$app_id\""; then
      echo own >"$out/$name.kind"
    else
      echo system >"$out/$name.kind"
    fi
    press_until_exit "$box" "$key" $fail_pid 15
    wait_exit $fail_pid 1
    [[ $status == 1 ]] || fail "$name: the failure ended with status $status, not 1"
  else
    fail "$name: no Error box for a run without data.dat"
    cat "$out/$name.err"
    wait_exit $fail_pid 1
  fi
}
error_box_case error-box Return
note "the usual server showed the $(cat "$out/error-box.kind" 2>/dev/null) box"
# Whichever box shows, its text is on standard error too, with the pack and
# the reason under the usual first line.
grep -q "Error: Unable to init virtual filesystem" "$out/error-box.err" ||
  fail "the Error box's text is not on standard error: $(cat "$out/error-box.err")"
grep -q "data.dat: not a pack" "$out/error-box.err" ||
  fail "the message gives no reason: $(cat "$out/error-box.err")"

start_server "$out/xvfb-builtins.log" -fp built-ins
note "X server without core fonts on $DISPLAY"
error_box_case error-box-own space
grep -q "Error: Unable to init virtual filesystem" "$out/error-box-own.err" ||
  fail "without core fonts the message did not go to standard error: $(cat "$out/error-box-own.err")"
[[ $(cat "$out/error-box-own.kind" 2>/dev/null) == own ]] ||
  fail "without core fonts the Error box was not ours"
[[ -s $out/error-box-own.png ]] || fail "no screenshot of our own Error box"

# --- The same failure with no display: the message goes to standard error --
(cd "$work/empty" && unset DISPLAY && SDL_VIDEODRIVER=dummy exec "$demo") \
  >"$out/nodisplay.out" 2>"$out/nodisplay.err" &
nodisplay_pid=$!
pids+=($nodisplay_pid)
wait_exit $nodisplay_pid 15
[[ $status == 1 ]] || fail "with no display the failure ended with status $status, not 1"
grep -q "Error: Unable to init virtual filesystem" "$out/nodisplay.err" ||
  fail "with no display the message is not on standard error: $(cat "$out/nodisplay.err")"

# === Interrupts: SIGINT, SIGTERM, SIGHUP ====================================
# An interrupt ends the setup dialog as Quit does and the demo as Escape
# does: status 0 within half a second of the signal. Every run starts with
# the signals at their defaults, as from a terminal (a script's background
# job would ignore SIGINT). With no display at all the program ends within a
# second, status 1, with its message on standard error; so does a start-up
# failure whose Error box is showing.

# Waits up to $2 seconds until a window titled $1 is mapped. Every window of
# that title is looked at each time: a driver may make and drop a window
# while it sets its mode, and the first one found may be the dropped one.
interrupt_wait_shown() {
  local deadline=$((SECONDS + $2)) id
  while ((SECONDS < deadline)); do
    for id in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\":" | awk '{print $1}'); do
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    done
    sleep 0.1
  done
  return 1
}
# Waits for process $1 to end, killing it after $2 seconds; the time since
# $3 (date +%s%N) in $ms and the status (137 when killed) in $status.
interrupt_time_exit() {
  local pid=$1 limit=$2 t0=$3 guard t1
  (
    for _ in $(seq $((limit * 10))); do
      sleep 0.1
      kill -0 "$pid" 2>/dev/null || exit 0
    done
    kill -9 "$pid" 2>/dev/null
  ) &
  guard=$!
  wait "$pid"
  status=$?
  t1=$(date +%s%N)
  wait "$guard" 2>/dev/null
  ms=$(((t1 - t0) / 1000000))
}
# Starts the demo in folder $2 with the arguments after $5 ($1 names the
# logs), waits for the window titled $3 to show and sends signal $4: status
# $5 within 500 ms is required, and no window of that title may be left.
interrupt_case() {
  local name=$1 dir=$2 window=$3 sig=$4 want=$5 pid t0
  shift 5
  (cd "$dir" && exec env --default-signal "$demo" "$@") >"$out/$name.out" 2>"$out/$name.err" &
  pid=$!
  pids+=($pid)
  if ! interrupt_wait_shown "$window" 60; then
    fail "$name: no \"$window\" window: $(cat "$out/$name.err")"
    interrupt_time_exit $pid 1 "$(date +%s%N)"
    return
  fi
  # Mapped is not yet drawn: the loop runs once its window has been shown.
  sleep 0.5
  t0=$(date +%s%N)
  kill -s "$sig" $pid
  interrupt_time_exit $pid 10 "$t0"
  note "SIG$sig in $name: status $status after $ms ms"
  [[ $status == "$want" ]] || fail "$name: SIG$sig ended with status $status, not $want"
  ((ms <= 500)) || fail "$name: SIG$sig took $ms ms to end the program, over 500"
  [[ -z $(window_id "$window") ]] || fail "$name: a \"$window\" window is left after SIG$sig"
}

# An X server starts over when its last client leaves, and drops a client
# that connects in that moment: one case's program ending just as the next
# one's connects made the next find no display. A client that stays connected
# through these cases, which send signals only, keeps the server up.
xprop -root -spy >/dev/null 2>&1 &
holder=$!
pids+=($holder)
for sig in INT TERM HUP; do
  interrupt_case "dialog-$sig" "$build" "Vellumine Setup" $sig 0
done
for sig in INT TERM HUP; do
  interrupt_case "demo-$sig" "$build" "$title" $sig 0 --window
done
interrupt_case "fullscreen-TERM" "$build" "$title" TERM 0 --fullscreen
kill "$holder" 2>/dev/null

# A start-up failure's "Error" box, SDL's own on the usual server: an
# interrupt closes it, and the failure ends as it does once the box is
# dismissed, with status 1; the text goes to standard error instead.
for sig in INT TERM HUP; do
  DISPLAY=$usual_display interrupt_case "error-box-$sig" "$work/empty" Error $sig 1
  grep -q "Error: Unable to init virtual filesystem" "$out/error-box-$sig.err" ||
    fail "error-box-$sig: the message is not on standard error: $(cat "$out/error-box-$sig.err")"
done

# No display at all, the files present: as over SSH without forwarding.
t0=$(date +%s%N)
(cd "$build" && unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR SDL_VIDEODRIVER &&
  exec env --default-signal "$demo") >"$out/no-display.out" 2>"$out/no-display.err" &
pid=$!
pids+=($pid)
interrupt_time_exit $pid 10 "$t0"
note "no display: status $status after $ms ms"
[[ $status == 1 ]] || fail "with no display the demo ended with status $status, not 1"
((ms <= 1000)) || fail "with no display the demo took $ms ms to end, over 1000"
grep -q "Unable to open graphics mode!" "$out/no-display.err" ||
  fail "with no display the message is not on standard error: $(cat "$out/no-display.err")"
# === end of the interrupts ==================================================

# === Pacing and exit ========================================================
# A demo left in the background costs next to nothing: with another client's
# window holding the focus it draws nothing, and its loop still waits out each
# 60 Hz period. It draws again once it has the focus back, and Escape ends it
# within 200 ms. Windowed and fullscreen alike, on a server of its own.
# Waits up to $3 seconds for process $1 to end (else kills it); the
# milliseconds from $2 (date +%s%N) to its end in $exit_ms ("timeout" if it
# did not), its status in $status.
time_exit() {
  local deadline=$((SECONDS + $3)) state t1
  while ((SECONDS < deadline)); do
    state=
    [[ -r /proc/$1/stat ]] && read -r _ _ state _ 2>/dev/null <"/proc/$1/stat"
    [[ -z $state || $state == Z ]] && break # a zombie has ended
    sleep 0.002
  done
  t1=$(date +%s%N)
  wait_exit "$1" 1
  if [[ $status == timeout ]]; then exit_ms=timeout; else exit_ms=$(((t1 - $2) / 1000000)); fi
}

# Starts the demo with output option $1, logs named $2; once its window is
# up, the process in $pid and the window in $win, else 1.
start_output() {
  (cd "$build" && exec "$demo" "$1") >"$out/$2.out" 2>"$out/$2.err" &
  pid=$!
  pids+=($pid)
  if ! wait_window "$title" 30 >/dev/null; then
    wait_exit $pid 1
    fail "$1: no demo window (status $status): $(cat "$out/$2.err")"
    return 1
  fi
  sleep 1 # the fullscreen driver may make its window more than once
  win=$(window_id "$title")
  xdotool windowfocus "$win" 2>/dev/null
  sleep 0.5
}
# Escape to window $win of process $pid; the milliseconds to its end in
# $exit_ms, its status in $status. Timed from xdotool's return: its own
# start-up, tens of milliseconds on a busy machine, comes before the key and is
# not the demo's. Without a delay it returns once press and release are sent.
escape_timed() {
  local t0 t1
  t0=$(date +%s%N)
  xdotool key --delay 0 --window "$win" Escape 2>/dev/null
  t1=$(date +%s%N)
  time_exit $pid "$t1" 10
  sent_ms=$(((t1 - t0) / 1000000))
}

pacing_case() { # the output option: --window or --fullscreen
  local opt=$1 name=pacing-${1#--} pid win focus used tries
  start_output "$opt" "$name" || return
  [[ $opt == --window ]] && note "$opt with the focus: $(cpu_percent $pid 5) % of a core"

  xdotool windowfocus "$holder" 2>/dev/null
  sleep 0.5 # focus changes reach the demo after a short delay
  focus=$(xdotool getwindowfocus 2>/dev/null)
  [[ -n $focus ]] && ((focus == holder)) || fail "$opt: the other window did not take the focus"
  shot -window root "$out/$name-inactive-a.png"
  used=$(cpu_percent $pid 5)
  shot -window root "$out/$name-inactive-b.png"
  note "$opt, another window focused: $used % of a core over 5 s (at most 5)"
  at_most "$used" 5 || fail "$opt: $used % of a core while another window has the focus"
  [[ $(compare -metric AE "$out/$name-inactive-a.png" "$out/$name-inactive-b.png" null: 2>&1) == 0 ]] ||
    fail "$opt: the demo drew while another window had the focus"
  kill -0 $pid 2>/dev/null || fail "$opt: the demo died in the background"

  # Back in front it draws again: the scroller moves on from one shot to the next.
  xdotool windowfocus "$win" 2>/dev/null
  sleep 0.5
  shot -window root "$out/$name-active-a.png"
  sleep 0.5
  shot -window root "$out/$name-active-b.png"
  [[ $(compare -metric AE "$out/$name-active-a.png" "$out/$name-active-b.png" null: 2>&1) != 0 ]] ||
    fail "$opt: nothing was drawn after the focus came back"

  # A stall of the machine can hold up any one try, so the best of three
  # counts; every try is shown.
  escape_timed
  tries="$exit_ms"
  local n
  for n in 2 3; do
    [[ $status == 0 && $exit_ms != timeout ]] && ((exit_ms <= 200)) && break
    start_output "$opt" "$name-$n" || break
    escape_timed
    tries+=", $exit_ms"
  done
  note "$opt: Escape to the end of the process: $tries ms (at most 200;" \
    "xdotool took $sent_ms ms to send the last)"
  [[ $status == 0 ]] || fail "$opt: Escape ended with status $status, not 0"
  [[ $exit_ms != timeout ]] && ((exit_ms <= 200)) ||
    fail "$opt: $tries ms from Escape to the end of the process"
}

start_server "$out/xvfb-pacing.log"
note "X server for pacing and exit on $DISPLAY"
holder_title="Vellumine e2e: another client"
xmessage -title "$holder_title" -geometry 240x60+0+0 "holds the focus" >"$out/xmessage.log" 2>&1 &
pids+=($!)
if holder=$(wait_window "$holder_title" 30); then
  holder=$((holder))
  pacing_case --window
  pacing_case --fullscreen
else
  fail "xmessage did not open a window to hold the focus"
fi
# === end of pacing and exit ================================================

# === The display lost ========================================================
# The X server killed under a running demo, and under the setup dialog: the
# program ends as for a display that cannot be opened, status 1 with a
# message that says what happened, and no abort. Each on a server of its own.
display_lost_case() { # name, the window title to wait for, then the demo's arguments
  local name=$1 title=$2 server pid
  shift 2
  start_server "$out/xvfb-$name.log"
  server=${pids[-1]}
  (cd "$build" && exec "$demo" "$@") >"$out/$name.out" 2>"$out/$name.err" &
  pid=$!
  pids+=($pid)
  if ! wait_window "$title" 30 >/dev/null; then
    fail "$name: no window titled '$title': $(tail -3 "$out/$name.err")"
    wait_exit $pid 1
    return
  fi
  sleep 1 # running, not just mapped
  kill "$server"
  wait_exit $pid 15
  note "$name: status $status, standard error: $(tr '\n' '|' <"$out/$name.err")"
  [[ $status == 1 ]] || fail "$name: the lost display ended with status $status, not 1"
  grep -q "Error: Lost the display" "$out/$name.err" ||
    fail "$name: no message for the lost display: $(cat "$out/$name.err")"
  grep -q "connection to the X server \"$DISPLAY\" broke" "$out/$name.err" ||
    fail "$name: the message does not name the display $DISPLAY"
  grep -q "terminate called\|Aborted\|core dumped" "$out/$name.err" &&
    fail "$name: the program aborted: $(cat "$out/$name.err")"
}
display_lost_case lost-demo "$title" --window
display_lost_case lost-dialog "Vellumine Setup"

# === Paths of any length =====================================================
# The data in a folder whose path is 300 characters, with spaces and letters
# beyond ASCII, given with --data from another folder: the demo runs it and
# Escape ends it with status 0.
start_server "$out/xvfb-long-path.log"
long=$(long_folder "$work")
cp "$build/data.dat" "$build/kt_ba.xm" "$long/"
(cd / && exec "$demo" --window --mute --data "$long") >"$out/long-path.out" 2>"$out/long-path.err" &
pid=$!
pids+=($pid)
if win=$(wait_window "$title" 30); then
  sleep 1
  press_until_exit "$win" Escape $pid 15
  wait_exit $pid 1
  note "data under a ${#long}-character path: status $status"
  [[ $status == 0 ]] || fail "the demo with a long --data path ended with status $status"
else
  fail "no demo window with a long --data path: $(cat "$out/long-path.err")"
  wait_exit $pid 1
fi

# === Any screen ==============================================================
# On a 1920x1080 screen of its own: --scaling=integer shows the picture at 4
# times, 1280x960 in the middle, every 4x4 block one colour and black all
# round; sharp (the default) fills the height at 4.5 times and keeps the
# picture's colours flat round each block's centre, with soft seams between;
# F11 and Alt+Enter take the window to the whole screen and back while the
# demo goes on.

# Checks a root screenshot $1 of 1920x1080 for scaling $2; prints its figures
# and fails (status 1) when the picture is not shown that way.
check_scaling() {
  convert "$1" -depth 8 rgb:"$work/shot.rgb" || return 1
  python3 "$src/tests/screen_check.py" "$work/shot.rgb" "$2"
}

# Up to three screenshots of the root into $1 until one passes check_scaling
# for $2: a shot taken while the picture is being replaced can hold two
# frames, torn at a line, which no scaling makes even.
scaling_shot() {
  local try
  for try in 1 2 3; do
    shot -window root "$1" && check_scaling "$1" "$2" && return 0
    sleep 0.3
  done
  return 1
}

# The window's size, WxH.
window_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'
}
# Waits up to 5 s for window $1 to be $2 (WxH); 1 if it never was.
wait_geometry() {
  local i
  for i in $(seq 50); do
    [[ $(window_geometry "$1") == "$2" ]] && return 0
    sleep 0.1
  done
  return 1
}

any_screen_case() {
  local pid win size
  start_server "$out/xvfb-any-screen.log" -screen 0 1920x1080x24
  note "X server at 1920x1080 on $DISPLAY"

  (cd "$build" && exec "$demo" --fullscreen --mute --scaling=integer) \
    >"$out/integer.out" 2>"$out/integer.err" &
  pid=$!
  pids+=($pid)
  if win=$(wait_window "$title" 30); then
    sleep 1
    wait_lit "$win" "$out/integer.png" || fail "integer: the screen stayed black"
    scaling_shot "$out/integer.png" integer || fail "integer: the picture is not 4x4 blocks in the middle"
    win=$(window_id "$title") # the fullscreen driver may have made it anew
    press_until_exit "$win" Escape $pid 10
  else
    fail "integer: no demo window: $(cat "$out/integer.err")"
  fi
  wait_exit $pid 5

  (cd "$build" && exec "$demo" --window --mute) >"$out/sharp.out" 2>"$out/sharp.err" &
  pid=$!
  pids+=($pid)
  if ! win=$(wait_window "$title" 30); then
    fail "sharp: no demo window: $(cat "$out/sharp.err")"
    wait_exit $pid 1
    return
  fi
  sleep 1
  xdotool windowfocus "$win" 2>/dev/null
  size=$(window_geometry "$win")
  press "$win" F11
  if wait_geometry "$win" 1920x1080; then
    note "F11: the window went from $size to 1920x1080"
  else
    fail "F11: the window is $(window_geometry "$win"), not the screen's 1920x1080"
  fi
  sleep 0.5
  wait_lit "$win" "$out/sharp.png" || fail "sharp: the screen stayed black"
  scaling_shot "$out/sharp.png" sharp || fail "sharp: not even blocks with smoothed seams at 4.5 times"

  press "$win" alt+Return
  wait_geometry "$win" "$size" || fail "Alt+Enter: the window is $(window_geometry "$win"), not $size again"
  press "$win" alt+Return
  wait_geometry "$win" 1920x1080 || fail "Alt+Enter: the window did not cover the screen again"
  press "$win" F11
  wait_geometry "$win" "$size" || fail "F11: the window did not come back to $size"
  note "Alt+Enter and F11: back to $(window_geometry "$win")"
  # The demo went on through it all: the scroller still moves.
  shot -window root "$out/switched-a.png"
  sleep 0.5
  shot -window root "$out/switched-b.png"
  [[ $(compare -metric AE "$out/switched-a.png" "$out/switched-b.png" null: 2>&1) != 0 ]] ||
    fail "nothing was drawn after F11 and Alt+Enter"
  kill -0 $pid 2>/dev/null || fail "the demo ended on F11 or Alt+Enter"
  press_until_exit "$win" Escape $pid 10
  wait_exit $pid 5
  [[ $status == 0 ]] || fail "the demo that switched screens ended with status $status"
}
any_screen_case

if ((fails)); then
  echo "$fails check(s) failed; screenshots and logs in $out"
  exit 1
fi
echo "e2e: all checks passed (screenshots in $out)"
