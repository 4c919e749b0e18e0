#!/usr/bin/env bash
# The demo on real sound servers of its own: a private PipeWire (pipewire,
# wireplumber and pipewire-pulse on a D-Bus session of their own) and a
# private PulseAudio, each with a null sink, each beside its own X server.
# With each SDL driver a server offers, 20 s of play recorded from the sink's
# monitor must be the offline render, sample for sample (tests/sound_check.py);
# a server killed mid-song must be noticed ("audio device lost"), the scenes
# going on and Escape ending with 0; with no server at all one line says the
# demo plays silent and nothing of libasound's reaches the terminal. The two
# servers' cases run side by side. Ends with the table of what each did.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
demo="$build/vellumine"
out="$build/test-output/sound_servers"
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
note() { echo "-- $*"; }

for tool in Xvfb xdotool xwininfo import convert dbus-run-session pipewire wireplumber \
  pipewire-pulse pulseaudio pactl parec python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
[[ -x $demo ]] || { echo "FAIL: no $demo"; exit 1; }

title="Vellumine, Quorb 1999"
PLAY_SECONDS=20
KILL_AFTER=6

(cd "$build" && ./vellumine-capture --seconds $((PLAY_SECONDS + 2)) --wav "$work/render.wav") \
  >"$out/capture.out" 2>&1 || { echo "FAIL: the offline render failed"; tail -3 "$out/capture.out"; exit 1; }
# The comparison must find the faults it is there for.
python3 "$src/tests/sound_check.py" --self-test "$work/render.wav" || fail "the comparison misses a fault"

start_server "$out/xvfb-pipewire.log"
pw_display=$DISPLAY
start_server "$out/xvfb-pulse.log"
pa_display=$DISPLAY
start_server "$out/xvfb-none.log"
none_display=$DISPLAY
unset DISPLAY

sound_home pipewire "$pw_display"
sound_home pulse "$pa_display"
sound_home none "$none_display"
# No sound card either, whatever the machine has: libasound's default device
# names none, so that its errors are there to be kept quiet.
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type hw card vellumine_none }\n' >"$work/none/asound.conf"
printf 'export ALSA_CONFIG_PATH=%q\n' "$work/none/asound.conf" >>"$work/none/env"
start_pipewire pipewire || exit 1
start_pulseaudio pulse || exit 1
note "PipeWire ($(pipewire --version | sed -n 's/^Linked with libpipewire //p')) on $pw_display," \
  "PulseAudio ($(pulseaudio --version | cut -d' ' -f2)) on $pa_display"

declare -A server_of=() driver_of=() used=() figures=() killed=()
cases=()
# The plays' output in $out/SERVER:DRIVER.*, the kills' in $out/kill-SERVER:DRIVER.*.
tag=
log_of() { echo "$out/$tag$1"; }

# Starts the demo for case $1 on server $2's home with SDL driver $3
# ("default" leaves SDL to choose); $4 is "record" to record the sink first.
begin_case() {
  local name=$1 home=$2 driver=$3
  server_of[$name]=$home driver_of[$name]=$driver
  if [[ ${4:-} == record ]]; then
    record_sink "$home" "$work/$name.raw"
    record_pid[$name]=$recorder
  fi
  run_demo "$home" "$driver" "$(log_of "$name")"
  demo_pid[$name]=$started
}
declare -A demo_pid=() record_pid=() window=()
# Waits for case $1's window; the case fails when none opens.
case_window() {
  local name=$1 id
  if id=$(DISPLAY=$(home_display "${server_of[$name]}") wait_window "$title" 30); then
    window[$name]=$id
    return 0
  fi
  fail "$name: the demo window did not open: $(tail -2 "$(log_of "$name").err")"
  return 1
}
# Presses Escape on case $1's window; it must end with 0 within 10 s.
end_case() {
  local name=$1
  [[ -n ${window[$name]:-} ]] &&
    DISPLAY=$(home_display "${server_of[$name]}") press "${window[$name]}" Escape
  wait_exit "${demo_pid[$name]}" 10
  [[ $status == 0 ]] || fail "$name: Escape ended the demo with status $status, not 0"
  end_status[$name]=$status
  used[$name]=$(sed -n 's/^\[SND\] output: audio device (\([^)]*\)).*/\1/p' "$(log_of "$name").err" | head -1)
  grep -q '^\[SND\]' "$(log_of "$name").out" && fail "$name: [SND] lines on standard output"
  grep -q 'ALSA lib' "$(log_of "$name").out" "$(log_of "$name").err" && fail "$name: libasound's own errors printed"
}
declare -A end_status=()

# The machine's processor time, busy and all, in clock ticks: "busy all".
machine_ticks() { awk '/^cpu /{ print $2 + $3 + $4 + $7 + $8 + $9, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9 }' /proc/stat; }

# Plays: each driver on each server, both servers at once. A gap fails the
# play on a quiet machine; on a busy one (over half its processors' time in
# use meanwhile, as when the test stages run side by side) a server may be
# starved of our blocks, and its gaps are shown, not counted.
play_round() {
  local name busy0 all0 busy1 all1 busy max_gaps=0
  read -r busy0 all0 < <(machine_ticks)
  for name in "$@"; do begin_case "$name" ${name//:/ } record; done
  for name in "$@"; do case_window "$name"; done
  sleep $PLAY_SECONDS
  for name in "$@"; do end_case "$name"; done
  read -r busy1 all1 < <(machine_ticks)
  busy=$((100 * (busy1 - busy0) / (all1 - all0 + 1)))
  if ((busy > 50)); then
    max_gaps=1000
    note "the machine was busy during the plays ($busy % of its processors' time): gaps are shown, not counted"
  fi
  sleep 0.5 # what the server still had to play reaches the monitor
  for name in "$@"; do
    stop_recording "${record_pid[$name]}"
    cases+=("$name")
    if [[ -n ${used[$name]} && ${driver_of[$name]} != default && ${used[$name]} != "${driver_of[$name]}" ]]; then
      fail "$name: SDL_AUDIODRIVER=${driver_of[$name]} played through ${used[$name]}"
    fi
    [[ -n ${used[$name]} ]] || fail "$name: no audio device: $(grep '^\[SND\]' "$(log_of "$name").err")"
    grep -q 'audio device lost' "$(log_of "$name").err" && fail "$name: the device was given up while its server played"
    figures[$name]=$(python3 "$src/tests/sound_check.py" "$work/render.wav" "$work/$name.raw" \
      --min-identical 99 --max-diff 2 --max-gaps "$max_gaps" --min-seconds $((PLAY_SECONDS - 4)))
    if (($? != 0)); then
      fail "$name: the recording is not the render: $(echo "${figures[$name]}" | tr '\n' ';')"
      cp "$work/$name.raw" "$out/"
    fi
    echo "${figures[$name]}" >"$out/$name.check"
  done
}

# Kills each case's server $KILL_AFTER s into the song: the demo must say
# the device is lost, go on showing its scenes, and end on Escape with 0.
kill_round() {
  local name shots i
  for name in "$@"; do begin_case "$name" ${name//:/ }; done
  for name in "$@"; do case_window "$name"; done
  sleep $KILL_AFTER
  local killed_ns
  killed_ns=$(date +%s%N)
  for name in "$@"; do
    killed[$name]="server killed"
    kill "$(server_pid "${server_of[$name]}")" 2>/dev/null || killed[$name]="no server to kill"
  done
  for name in "$@"; do
    local deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)) && ! grep -q 'audio device lost' "$(log_of "$name").err"; do sleep 0.05; done
    if ! grep -q 'audio device lost' "$(log_of "$name").err"; then
      fail "$name: no \"audio device lost\" within 5 s of the kill"
      killed[$name]+=", not noticed"
    else
      killed[$name]+=", lost in $((($(date +%s%N) - killed_ns) / 1000000)) ms"
    fi
  done
  # Three screenshots a second apart: the picture must change.
  for i in 1 2 3; do
    for name in "$@"; do
      DISPLAY=$(home_display "${server_of[$name]}") shot -window root "$work/$name.$i.png"
    done
    sleep 1
  done
  for name in "$@"; do
    shots=$(for i in 1 2 3; do convert "$work/$name.$i.png" -format '%#\n' info: 2>/dev/null; done |
      sort -u | wc -l)
    if kill -0 "${demo_pid[$name]}" 2>/dev/null && ((shots > 1)); then
      killed[$name]+=", scenes on"
    else
      fail "$name: the scenes stopped after the server was killed ($shots different pictures)"
      killed[$name]+=", scenes stopped"
    fi
    end_case "$name"
    killed[$name]+=", Escape ${end_status[$name]}"
  done
}

# The same again, fresh servers for each kill.
restart() {
  local home
  for home in "$@"; do
    stop_sound_server "$home"
    case $home in
    pipewire) start_pipewire pipewire ;;
    pulse) start_pulseaudio pulse ;;
    esac || fail "$home: the server did not start again"
  done
}

play_round pipewire:default pulse:default
play_round pipewire:pulseaudio pulse:pulseaudio

# The third round has no PulseAudio case: the case with no server at all
# plays beside it.
begin_case none:default none default
play_round pipewire:pipewire
case_window none:default
end_case none:default
snd=$(grep -c '^\[SND\]' "$out/none:default.err")
silent=$(grep '^\[SND\]' "$out/none:default.err")
note "with no server: $silent"
[[ $snd == 1 && $silent == *"output: silent"*"plays on without sound"* ]] ||
  fail "with no server: $snd [SND] lines, not one saying it plays silent: $silent"

tag=kill-
kill_round pipewire:default pulse:default
restart pipewire pulse
kill_round pipewire:pulseaudio pulse:pulseaudio
restart pipewire
kill_round pipewire:pipewire
for home in pipewire pulse; do
  stop_sound_server $home
  stop_bus $home
done

# What each did, one line per server and driver.
note "device block: $(sed -n 's/^\[SND\] output: audio device.* \([0-9]*\) frames$/\1/p' \
  "$(log_of pipewire:default).err") frames"
row() { printf -- '-- %-9s %-22s %-11s %-8s %-13s %s\n' "$@"; }
row server driver identical largest gaps "server killed mid-song"
for name in "${cases[@]}"; do
  f=${figures[$name]:-}
  read -r identical largest gaps gap_ms < <(echo "$f" | head -1 |
    sed -n 's/.*identical \([0-9.]*\) % largest difference \([^ ]*\) gaps \([0-9]*\) gap_ms \([0-9]*\).*/\1 \2 \3 \4/p')
  driver=${driver_of[$name]}
  [[ $driver == default ]] && driver="unset (${used[$name]:-none})"
  row "${server_of[$name]}" "$driver" "${identical:-?} %" "${largest:-?}" "${gaps:-?} (${gap_ms:-?} ms)" \
    "${killed[$name]:-not run}"
done
row none unset "-" "-" "-" "$(sed -n 's/^\[SND\] //p' "$out/none:default.err" | cut -c1-60)..."

# Nothing of the servers may outlive the test.
left=$(for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && ps -o pid=,stat=,comm= -p "$p"; done |
  grep -vE '^ *[0-9]+ Z' | grep -E 'pipewire|wireplumber|pulseaudio|dbus|parec')
[[ -z $left ]] || fail "left running: $left"
finish sound_servers
