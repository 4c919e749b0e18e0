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

# Xorg's dummy driver on the first free display, in one mode: WIDTH HEIGHT
# HTOTAL VTOTAL HZ, its log $1. No vertical blank there: only the rate it
# reports. The driver takes clocks up to 300 MHz, so keep the blanking short.
# Sets DISPLAY and $xorg (its process), or says why and returns 1.
start_dummy_xorg() {
  local log=$1 w=$2 h=$3 ht=$4 vt=$5 hz=$6 clock deadline
  clock=$(awk -v a="$ht" -v b="$vt" -v c="$hz" 'BEGIN { printf "%.6f", a * b * c / 1e6 }')
  printf '%s\n' 'Section "Device"' ' Identifier "dummy"' ' Driver "dummy"' ' VideoRam 131072' \
    'EndSection' 'Section "Monitor"' ' Identifier "monitor"' ' HorizSync 10-400' \
    ' VertRefresh 10-300' \
    " Modeline \"m\" $clock $w $((w + 1)) $((w + 2)) $ht $h $((h + 1)) $((h + 2)) $vt" \
    'EndSection' 'Section "Screen"' ' Identifier "screen"' ' Device "dummy"' \
    ' Monitor "monitor"' ' DefaultDepth 24' ' SubSection "Display"' '  Depth 24' \
    '  Modes "m"' ' EndSubSection' 'EndSection' >"$work/xorg.conf"
  mkdir -p "$work/xorg.conf.d"
  rm -f "$work/display"
  Xorg -displayfd 3 -nolisten tcp -noreset -config "$work/xorg.conf" \
    -configdir "$work/xorg.conf.d" -logfile "$log" 3>"$work/display" >"$log.out" 2>&1 &
  xorg=$!
  pids+=($xorg)
  deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)) && [[ ! -s $work/display ]]; do sleep 0.1; done
  [[ -s $work/display ]] || { echo "Xorg's dummy driver did not start: $(tail -3 "$log.out")"; return 1; }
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

# --- Sound servers of a test's own -----------------------------------------
# A home is a folder under $work with a runtime folder (0700), a HOME and XDG
# folders for one private sound server and its clients, so nothing touches a
# user's session; its env file sets them. sound_home NAME DISPLAY makes it.
declare -A home_bus=() home_daemons=() home_server=()
sound_home() {
  local dir=$work/$1 d
  for d in run home config state data cache; do mkdir -p "$dir/$d"; done
  chmod 700 "$dir/run"
  # A client finding no server must not start one of its own.
  echo "autospawn = no" >"$dir/client.conf"
  {
    printf 'export XDG_RUNTIME_DIR=%q PIPEWIRE_RUNTIME_DIR=%q HOME=%q\n' "$dir/run" "$dir/run" "$dir/home"
    printf 'export XDG_CONFIG_HOME=%q XDG_STATE_HOME=%q XDG_DATA_HOME=%q XDG_CACHE_HOME=%q\n' \
      "$dir/config" "$dir/state" "$dir/data" "$dir/cache"
    printf 'export PULSE_CLIENTCONFIG=%q DISPLAY=%q\n' "$dir/client.conf" "$2"
    echo 'unset PULSE_SERVER PULSE_SINK PULSE_RUNTIME_PATH PIPEWIRE_REMOTE SDL_AUDIODRIVER DBUS_SESSION_BUS_ADDRESS'
  } >"$dir/env"
}
home_display() { (source "$work/$1/env" && echo "$DISPLAY"); }
# Runs a command in home $1's environment.
in_home() { (source "$work/$1/env" && shift && exec "$@"); }

# A D-Bus session of the home's own, which its env file then names.
start_bus() {
  local dir=$work/$1 deadline=$((SECONDS + 10))
  rm -f "$dir/bus"
  (source "$dir/env" &&
    exec dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0"; exec sleep infinity' "$dir/bus") \
    >"$dir/bus.log" 2>&1 &
  home_bus[$1]=$!
  pids+=($!)
  while ((SECONDS < deadline)) && [[ ! -s $dir/bus ]]; do sleep 0.1; done
  [[ -s $dir/bus ]] || { echo "FAIL: $1: no D-Bus session: $(cat "$dir/bus.log")"; return 1; }
  # The daemon and the sleeper too, so that none outlives the test.
  pids+=($(pgrep -P "${home_bus[$1]}"))
  printf 'export DBUS_SESSION_BUS_ADDRESS=%q\n' "$(cat "$dir/bus")" >>"$dir/env"
}

# Waits up to $2 s for the home's server to answer with its null sink as the
# default sink.
wait_sink() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    [[ $(in_home "$1" pactl get-default-sink 2>/dev/null) == vellumine_sink ]] && return 0
    sleep 0.2
  done
  echo "FAIL: $1: the server has no vellumine_sink: $(in_home "$1" pactl info 2>&1 | tail -3)"
  return 1
}

# PipeWire with its session manager and its PulseAudio server, and a null
# sink at 48000 Hz made the default.
start_pipewire() {
  local home=$1 dir=$work/$1 name deadline=$((SECONDS + 10))
  [[ -n ${home_bus[$home]:-} ]] || start_bus "$home" || return 1
  rm -f "$dir/run/pipewire-0" "$dir/run/pipewire-0.lock"
  (source "$dir/env" && exec pipewire) >>"$dir/pipewire.log" 2>&1 &
  home_server[$home]=$!
  home_daemons[$home]=$!
  pids+=($!)
  while ((SECONDS < deadline)) && [[ ! -S $dir/run/pipewire-0 ]]; do sleep 0.1; done
  # The session manager leaves the machine's sound cards, cameras and
  # Bluetooth to the user's own session.
  mkdir -p "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d"
  printf '%s.enabled = false\n' alsa_monitor v4l2_monitor libcamera_monitor \
    >"$dir/config/wireplumber/main.lua.d/60-private.lua"
  echo 'bluez_monitor.enabled = false' >"$dir/config/wireplumber/bluetooth.lua.d/60-private.lua"
  for name in wireplumber pipewire-pulse; do
    (source "$dir/env" && exec "$name") >>"$dir/$name.log" 2>&1 &
    home_daemons[$home]+=" $!"
    pids+=($!)
  done
  deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)) && ! in_home "$home" pactl info >/dev/null 2>&1; do sleep 0.1; done
  in_home "$home" pactl load-module module-null-sink sink_name=vellumine_sink rate=48000 channels=2 \
    >/dev/null || { echo "FAIL: $home: pipewire-pulse took no null sink"; return 1; }
  in_home "$home" pactl set-default-sink vellumine_sink
  wait_sink "$home" 10
}

# PulseAudio as a user's would run, but with only its native protocol (on
# the home's runtime folder) and a null sink at 48000 Hz, the only sink.
start_pulseaudio() {
  local home=$1 dir=$work/$1
  [[ -n ${home_bus[$home]:-} ]] || start_bus "$home" || return 1
  (source "$dir/env" && exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=stderr -L module-native-protocol-unix \
    -L "module-null-sink sink_name=vellumine_sink rate=48000 channels=2 format=s16le") \
    >>"$dir/pulseaudio.log" 2>&1 &
  home_server[$home]=$!
  home_daemons[$home]=$!
  pids+=($!)
  wait_sink "$home" 10
}

# The daemon a kill takes away: pipewire itself, or pulseaudio.
server_pid() { echo "${home_server[$1]}"; }

# Ends the home's daemons (not its bus), waiting for each.
stop_sound_server() {
  local p
  for p in ${home_daemons[$1]:-}; do kill "$p" 2>/dev/null; done
  for p in ${home_daemons[$1]:-}; do wait_exit "$p" 5; done
  home_daemons[$1]=
}
# Its sleeper gone, dbus-run-session ends the bus's daemon and then itself.
stop_bus() {
  local p
  [[ -n ${home_bus[$1]:-} ]] || return 0
  for p in $(pgrep -P "${home_bus[$1]}" -x sleep); do kill "$p" 2>/dev/null; done
  wait_exit "${home_bus[$1]}" 5
  home_bus[$1]=
}

# Records the home's sink monitor, raw s16le stereo at 48000 Hz, into $2
# from the moment it returns; the recorder's pid in $recorder.
record_sink() {
  local deadline=$((SECONDS + 5))
  (source "$work/$1/env" &&
    exec parec -d vellumine_sink.monitor --raw --format=s16le --rate=48000 --channels=2) \
    >"$2" 2>"$2.err" &
  recorder=$!
  pids+=($!)
  while ((SECONDS < deadline)) && [[ -z $(in_home "$1" pactl list short source-outputs 2>/dev/null) ]]; do
    sleep 0.1
  done
}
stop_recording() {
  kill -INT "$1" 2>/dev/null
  wait_exit "$1" 5
}

# Starts the demo in a window on the home's server with SDL driver $2
# ("default" leaves the choice to SDL); its output in $3.out and $3.err, its
# pid in $started.
run_demo() {
  (source "$work/$1/env" && { [[ $2 == default ]] || export SDL_AUDIODRIVER=$2; } &&
    cd "$build" && exec "$demo" --window --scale 1) >"$3.out" 2>"$3.err" &
  started=$!
  pids+=($!)
}
