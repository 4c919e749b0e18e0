#!/usr/bin/env bash
# The demo's sound after the world pauses, on sound servers of its own: a
# private PipeWire played through each of SDL's drivers for it (pipewire and
# pulseaudio) and a private PulseAudio, each case on a server and an X server
# of its own, all side by side. The demo is stopped (SIGSTOP) for 0.3, 2 and
# 10 s and let go (SIGCONT): the sink's recording must be the offline render
# again within 1 s of each SIGCONT, and the device never given up; once it
# is, the song place each picture shows (the present log's) is set against
# the one the sink played as it was due (sync_check.py): within
# SOUND_STALLS_SYNC_MS (50 for the goal) when that is set. Then each
# case's server is killed mid-song and started again: the sound must come
# back on the new server, the song going on where it stands. Ends with the
# table of what each did.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
demo="$build/vellumine"
out="$build/test-output/sound_stalls"
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
note() { echo "-- $*"; }

for tool in Xvfb xwininfo xdotool dbus-run-session pipewire wireplumber pipewire-pulse pulseaudio \
  pactl parec python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
[[ -x $demo ]] || { echo "FAIL: no $demo"; exit 1; }

title="Vellumine, Quorb 1999"
STOPS=(0.3 2 10)
SETTLE=2       # seconds of play before the first stop and after each SIGCONT
HEARD_MS=1000  # the sound must be back this soon after SIGCONT
# and the picture this close to it from then on: printed, and a failure
# only where this is set (SDL's pulseaudio driver on PipeWire's server has
# the picture some 30 ms further ahead for the first tenth of a second).
SYNC_MS=${SOUND_STALLS_SYNC_MS:-}
KILL_AFTER=4   # seconds into the song the server is killed
BACK_S=10      # the sound must be back on the restarted server this soon

(cd "$build" && ./vellumine-capture --seconds 30 --wav "$work/render.wav") \
  >"$out/capture.out" 2>&1 || { echo "FAIL: the offline render failed"; tail -3 "$out/capture.out"; exit 1; }

# A case is a home (its own X server and sound server) and an SDL driver.
cases=(${STALL_CASES:-pipewire:pipewire pipewire:pulseaudio pulse:pulseaudio})
declare -A home_of=() driver_of=() server_of=() demo_pid=() record_pid=() window=()
for name in "${cases[@]}"; do
  home=${name//:/-}
  start_server "$out/xvfb-$home.log"
  sound_home "$home" "$DISPLAY"
  home_of[$name]=$home server_of[$name]=${name%%:*} driver_of[$name]=${name#*:}
done
unset DISPLAY
# Starts case $1's sound server.
start_sound() {
  case ${server_of[$1]} in
  pipewire) start_pipewire "${home_of[$1]}" ;;
  pulse) start_pulseaudio "${home_of[$1]}" ;;
  esac
}
for name in "${cases[@]}"; do start_sound "$name" || exit 1; done
note "PipeWire $(pipewire --version | sed -n 's/^Linked with libpipewire //p')," \
  "PulseAudio $(pulseaudio --version | cut -d' ' -f2)"

now_ns() { date +%s%N; }
# Records case $1's sink into $work/$1.$2.raw, with when each part arrived in
# $work/$1.$2.stamps, from the moment it returns.
record() {
  local home=${home_of[$1]} deadline=$((SECONDS + 5))
  in_home "$home" python3 "$src/tests/sound_record.py" vellumine_sink.monitor "$work/$1.$2.raw" \
    "$work/$1.$2.stamps" 2>"$out/$1.$2.record.err" &
  record_pid[$1]=$!
  pids+=($!)
  while ((SECONDS < deadline)) && [[ -z $(in_home "$home" pactl list short source-outputs 2>/dev/null) ]]; do
    sleep 0.1
  done
}
# When frame $2 of case $1's recording $3 arrived, in ns.
heard_at() { python3 "$src/tests/sound_record.py" --heard "$work/$1.$3.stamps" "$2"; }
# Starts case $1's demo, its output in $out/$1.$2.*, and waits for its window.
begin() {
  local name=$1 id
  export VELLUMINE_PRESENT_LOG="$out/$name.$2.presents"
  run_demo "${home_of[$name]}" "${driver_of[$name]}" "$out/$name.$2"
  unset VELLUMINE_PRESENT_LOG
  demo_pid[$name]=$started
  window[$name]=
  if id=$(DISPLAY=$(home_display "${home_of[$name]}") wait_window "$title" 30); then
    window[$name]=$id
  else
    fail "$name: the demo window did not open: $(tail -2 "$out/$name.$2.err")"
  fi
}
# Escape on case $1's window: the demo must end with 0.
end() {
  local name=$1
  [[ -n ${window[$name]} ]] && DISPLAY=$(home_display "${home_of[$name]}") press "${window[$name]}" Escape
  wait_exit "${demo_pid[$name]}" 10
  [[ $status == 0 ]] || fail "$name: Escape ended the demo with status $status, not 0"
}
# The gaps sound_check.py found, as "FROM TO MS": frames of the recording and
# how long the gap was.
gaps_of() { sed -n 's/.*: \([0-9]*\)\.[0-9] ms .*(recording frames \([0-9]*\) to \([0-9]*\)).*/\2 \3 \1/p' "$1"; }
# How long after $2 (ns) case $1's recording of the stops is back in step,
# by its gap that spans that moment, in ms, and that gap's length in ms;
# nothing when no gap spans it.
heard_after() {
  local name=$1 at=$2 from to ms from_ns to_ns
  while read -r from to ms; do
    from_ns=$(heard_at "$name" "$from" stops) to_ns=$(heard_at "$name" "$to" stops)
    if [[ -n $from_ns && -n $to_ns ]] && ((from_ns < at && to_ns > at)); then
      echo "$(((to_ns - at) / 1000000)) $ms"
      return
    fi
  done < <(gaps_of "$out/$name.stops.check")
}

# --- Stops: each demo stopped and let go, three times, all cases at once.
declare -A stop_figures=() drift_ms=() sync_figures=()
for name in "${cases[@]}"; do record "$name" stops; done
for name in "${cases[@]}"; do begin "$name" stops; done
sleep $SETTLE
declare -A cont_ns=() stop_ns=()
for d in "${STOPS[@]}"; do
  for name in "${cases[@]}"; do
    kill -STOP "${demo_pid[$name]}"
    stop_ns[$name:$d]=$(now_ns) # after it: no present of before it comes later
  done
  sleep "$d"
  # Taken before the signal: no sound of after it arrives before it.
  for name in "${cases[@]}"; do
    cont_ns[$name:$d]=$(now_ns)
    kill -CONT "${demo_pid[$name]}"
  done
  sleep $SETTLE
done
for name in "${cases[@]}"; do end "$name"; done
sleep 0.5 # what the server still had to play reaches the monitor
for name in "${cases[@]}"; do
  stop_recording "${record_pid[$name]}"
  cp "$work/$name.stops.stamps" "$out/"
  python3 "$src/tests/sound_check.py" "$work/render.wav" "$work/$name.stops.raw" --search 20 \
    >"$out/$name.stops.check"
  grep -q 'audio device lost' "$out/$name.stops.err" &&
    fail "$name: a stopped process gave up its device: $(grep '^\[SND\] audio' "$out/$name.stops.err" | head -3)"
  stop_gaps=0
  for d in "${STOPS[@]}"; do
    ms= gap=
    read -r ms gap < <(heard_after "$name" "${cont_ns[$name:$d]}")
    stop_gaps=$((stop_gaps + ${gap:-0}))
    stop_figures[$name:$d]=${ms:-never}
    if [[ -z $ms ]]; then
      fail "$name: after a ${d} s stop the sound never came back: $(head -1 "$out/$name.stops.check")"
    elif ((ms > HEARD_MS)); then
      fail "$name: after a ${d} s stop the sound came back ${ms} ms after SIGCONT, not within $HEARD_MS"
    fi
  done
  # What it played between the stops is the song, in step, and after each
  # stop it went on where it stood: it fell behind by the stops and skipped
  # nothing. A busy machine may starve the server now and then, which puts
  # the song behind by as much again: that is counted as such.
  python3 "$src/tests/sound_check.py" "$work/render.wav" "$work/$name.stops.raw" --search 20 \
    --max-diff 2 >/dev/null ||
    fail "$name: the recording is not the render between the stops: $(head -1 "$out/$name.stops.check")"
  # The picture against the sound, before the stops and after each.
  stop_args=()
  for d in "${STOPS[@]}"; do stop_args+=(--stop "${d} s stop:${stop_ns[$name:$d]}:${cont_ns[$name:$d]}"); done
  python3 "$src/tests/sync_check.py" "$work/render.wav" "$work/$name.stops.raw" \
    "$work/$name.stops.stamps" "$out/$name.stops.presents" "${stop_args[@]}" ${SYNC_MS:+--max-ms $SYNC_MS} \
    >"$out/$name.stops.sync" || {
    cp "$work/$name.stops.raw" "$out/"
    fail "$name: the picture is not within $SYNC_MS ms of the sound:" \
      "$(grep -E 'more than|no present|never' "$out/$name.stops.sync" | head -3)"
  }
  for d in "${STOPS[@]}"; do
    sync_figures[$name:$d]=$(sed -n "s/^${d} s stop: picture minus sound largest \([-+0-9.]*\) ms.*/\1/p" \
      "$out/$name.stops.sync")
  done
  sed "s/^/-- $name: /" "$out/$name.stops.sync"
  drift=$(sed -n 's/.* drift \(-*[0-9]*\) .*/\1/p' "$out/$name.stops.check")
  stopped=$(python3 -c 'import sys; print(int(sum(map(float, sys.argv[1:])) * 48000))' "${STOPS[@]}")
  drift_ms[$name]=$(((${drift:-0} - stopped) / 48))
  all_gaps=$(sed -n 's/.* gap_ms \([0-9]*\) .*/\1/p' "$out/$name.stops.check")
  starved=$((${all_gaps:-0} - stop_gaps))
  ((drift_ms[$name] > -500 && drift_ms[$name] < 500 + starved)) ||
    fail "$name: the song fell behind by ${drift:-?} frames over stops of $stopped frames" \
      "(${starved} ms of other gaps)"
done

# --- Kills: each case's server killed mid-song and started again.
declare -A kill_figures=() killed_ns=() ready_ns=()
for name in "${cases[@]}"; do begin "$name" kill; done
sleep $KILL_AFTER
for name in "${cases[@]}"; do
  kill "$(server_pid "${home_of[$name]}")"
  killed_ns[$name]=$(now_ns)
done
for name in "${cases[@]}"; do
  deadline=$((SECONDS + 5))
  while ((SECONDS < deadline)) && ! grep -q 'audio device lost' "$out/$name.kill.err"; do sleep 0.05; done
  grep -q 'audio device lost' "$out/$name.kill.err" ||
    fail "$name: no \"audio device lost\" within 5 s of the server's kill"
  stop_sound_server "${home_of[$name]}"
done
for name in "${cases[@]}"; do
  start_sound "$name" || fail "$name: the server did not start again"
  ready_ns[$name]=$(now_ns)
  record "$name" kill
done
for name in "${cases[@]}"; do
  deadline=$((SECONDS + BACK_S))
  while ((SECONDS < deadline)) && ! grep -q 'audio device opened again' "$out/$name.kill.err"; do
    sleep 0.05
  done
done
sleep 4
for name in "${cases[@]}"; do end "$name"; done
sleep 0.5
for name in "${cases[@]}"; do
  stop_recording "${record_pid[$name]}"
  again=$(grep -m1 'audio device opened again' "$out/$name.kill.err")
  if [[ -z $again ]]; then
    kill_figures[$name]="not back"
    fail "$name: the sound did not come back on the restarted server: $(grep '^\[SND\]' "$out/$name.kill.err" | tail -2)"
    continue
  fi
  python3 "$src/tests/sound_check.py" "$work/render.wav" "$work/$name.kill.raw" --search 20 \
    --min-seconds 3 --min-identical 99 --max-diff 2 >"$out/$name.kill.check" ||
    fail "$name: after the restart the recording is not the render: $(head -1 "$out/$name.kill.check")"
  first=$(sed -n 's/.* start \([0-9]*\).*/\1/p' "$out/$name.kill.check" | head -1)
  first_ns=$(heard_at "$name" "${first:-0}" kill)
  kill_figures[$name]="back ${first_ns:+$(((first_ns - ready_ns[$name]) / 1000000)) ms after the new server, }$(
    sed -n 's/^seconds \([0-9.]*\) identical \([0-9.]*\) %.*/\1 s of it, \2 % identical/p' "$out/$name.kill.check")"
done
for name in "${cases[@]}"; do
  stop_sound_server "${home_of[$name]}"
  stop_bus "${home_of[$name]}"
done

row() { printf -- '-- %-9s %-11s %-17s %-17s %-17s %-10s %s\n' "$@"; }
row server driver "0.3 s stop" "2 s stop" "10 s stop" "song late" "server killed and started again"
for name in "${cases[@]}"; do
  cells=()
  for d in "${STOPS[@]}"; do cells+=("${stop_figures[$name:$d]:-?} ms, ${sync_figures[$name:$d]:-?} ms"); done
  row "${server_of[$name]}" "${driver_of[$name]}" "${cells[@]}" "${drift_ms[$name]:-?} ms" \
    "${kill_figures[$name]:-?}"
done
note "(the stops: in step with the render again, ms after SIGCONT, and the largest difference of" \
  "the picture's song place from the sound's from then on, ms; song late: behind the stops' sum)"

left=$(for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && ps -o pid=,stat=,comm= -p "$p"; done |
  grep -vE '^ *[0-9]+ Z' | grep -E 'pipewire|wireplumber|pulseaudio|dbus|parec|vellumine')
[[ -z $left ]] || fail "left running: $left"
finish sound_stalls
