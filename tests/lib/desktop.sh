# Sourced after harness.sh by the scripted tests that drive the real binary on
# a private X server: the server, its windows and keys, screenshots, and the
# waits and measures on the program's process.

# A server of our own on the first free display number; extra arguments go
# to Xvfb. Sets DISPLAY.
start_server() {
  local log=$1
  shift
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -br "$@" 3>"$work/display" 2>"$log" &
  pids+=($!)
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -1 "$work/display")"
}

# Top-level window id by exact title, or nothing. xwininfo rather than
# xdotool search: SDL's message box labels its title in a way xdotool cannot
# decode.
window_id() {
  xwininfo -root -tree 2>/dev/null | grep -F "\"$1\":" | head -1 | awk '{print $1}'
}
# Waits up to $2 seconds for a window titled $1; prints its id.
wait_window() {
  local deadline=$((SECONDS + $2)) id
  while ((SECONDS < deadline)); do
    id=$(window_id "$1")
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# Waits up to $2 seconds for process $1 to end; its status (or "timeout",
# after which it is killed) in $status.
wait_exit() {
  local deadline=$((SECONDS + $2)) timed_out=0 rc
  while ((SECONDS < deadline)) && kill -0 "$1" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    timed_out=1
    kill -9 "$1" 2>/dev/null
  fi
  wait "$1" 2>/dev/null
  rc=$?
  if ((timed_out)); then status=timeout; else status=$rc; fi
}
press() { xdotool key --window "$1" "$2" 2>/dev/null; sleep 0.3; }
# Presses $2 on window $1 every half second until process $3 ends, for at
# most $4 seconds: a box may be listed before it listens to the keyboard.
press_until_exit() {
  local deadline=$((SECONDS + $4))
  while ((SECONDS < deadline)) && kill -0 "$3" 2>/dev/null; do
    xdotool key --window "$1" "$2" 2>/dev/null
    sleep 0.5
  done
}
# A screenshot; a busy server can stall import, so it gets a deadline.
shot() { timeout 30 import "$@"; }
# The brightest channel value in a picture, 0..1.
brightest() { convert "$1" -format '%[fx:maxima]' info: 2>/dev/null; }

# Takes screenshots of the screen into $2 for up to 10 s until one is not all
# black (the first scene may open dark); 1 if none was.
wait_lit() {
  local i
  for i in $(seq 20); do
    shot -window root "$2"
    [[ $(brightest "$2") != 0 ]] && return 0
    # A scene may hold a black frame until the song moves on (the sphere
    # waits for order 8): skip ahead now and then.
    ((i % 4 == 0)) && press "$1" space
    sleep 0.5
  done
  return 1
}

clock_ticks=$(getconf CLK_TCK)
# The process's processor time so far, every thread, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# Percent of one core process $1 uses over the next $2 seconds, one decimal.
cpu_percent() {
  local t0 t1 c0 c1
  t0=$(date +%s%N)
  c0=$(cpu_ticks "$1")
  sleep "$2"
  c1=$(cpu_ticks "$1")
  t1=$(date +%s%N)
  [[ -n $c0 && -n $c1 ]] || return 1
  awk -v c="$((c1 - c0))" -v hz="$clock_ticks" -v ns="$((t1 - t0))" \
    'BEGIN { printf "%.1f", c / hz * 1e11 / ns }'
}
# True when the decimal $1 is at most $2.
at_most() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v != "" && v <= m) }'; }
